#pragma once

#include "router/router.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace platform {

// Builds the widget of a page; nullptr gives an empty canvas.
using PageFactory = std::function<QWidget*(const RouteState&)>;

// The widgets that follow a Router: one stacked host per shell branch (all kept alive, the current one shown), one
// for the routes outside the shell, and the unknown-location page. A page widget is built once per page key and
// dropped when its page leaves every stack. Pages that come forward or go back animate with their route's
// transition unless animations are off (tests).
class RouterView : public QWidget {
    Q_OBJECT
public:
    RouterView(Router& router, PageFactory factory, QWidget* parent = nullptr);

    void setAnimationsEnabled(bool enabled) { animations_ = enabled; }
    // The page widget shown now (the unknown-location page while the router reports an error).
    QWidget* currentPage() const;
    QStackedWidget* branchHost(int index) const;
    // Builds the pages `which` picks anew, in place on their stacks (the shown one stays shown): for pages that
    // take something from outside the router only when they are built.
    void rebuildPages(const std::function<bool(const QWidget& page)>& which);

private:
    void sync(NavigationKind kind);
    void rebuildHosts();
    QWidget* pageFor(QStackedWidget* host, const RoutePage& page);
    QWidget* emptyCanvas() const;

    Router& router_;
    PageFactory factory_;
    QStackedWidget* outer_;
    QStackedWidget* shell_;
    QStackedWidget* root_;
    QWidget* unknown_;
    std::vector<QStackedWidget*> branches_;
    QHash<QString, QPointer<QWidget>> pages_;
    bool animations_ = true;
};

} // namespace platform
