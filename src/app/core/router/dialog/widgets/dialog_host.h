#pragma once

#include "core/router/dialog/root_nav_key.h"
#include "state/providers.h"

#include <QObject>
#include <QPointer>

#include <any>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

class QDialog;
class QWidget;

// How a view hands its value back: a dialog built for a route calls closeWith(dialog, value) and the route
// completes with it; a dialog that is rejected (Escape, close button) or deleted completes with none.
namespace dialog_result {
void closeWith(QDialog* dialog, std::any value);
} // namespace dialog_result

// The views the root can show, by the type of their arguments. Each dialog registers its factory here (see
// appDialogViews); a factory builds an unshown QDialog for the arguments, parented to the given window.
class DialogViews {
public:
    using Factory = std::function<QDialog*(const std::any& args, QWidget* window)>;

    template <typename Args>
    void add(std::function<QDialog*(const Args& args, QWidget* window)> factory) {
        factories_[std::type_index(typeid(Args))] = [factory = std::move(factory)](const std::any& args,
                                                                                     QWidget* window) {
            return factory(std::any_cast<const Args&>(args), window);
        };
    }

    // Null when no view is registered for the arguments' type.
    QDialog* build(const std::any& args, QWidget* window) const;

private:
    std::unordered_map<std::type_index, Factory> factories_;
};

// Every dialog and sheet view of the application; the views read texts, preferences and services from container.
DialogViews appDialogViews(platform::ProviderContainer& container);

// The root navigator: shows dialogs and sheets window-modal over window and attaches itself to the run's
// RootNavKey while it lives. The App root makes one for its window:
//     new DialogHost(container, appDialogViews(), this);
class DialogHost final : public QObject, public DialogNavigator {
    Q_OBJECT

public:
    DialogHost(platform::ProviderContainer& container, DialogViews views, QWidget* window);
    ~DialogHost() override;

    std::shared_ptr<DialogRoute> pushDialog(DialogView view) override;
    std::shared_ptr<DialogRoute> pushSheet(DialogView view, bool scrollControlled) override;

    // The views shown, bottom first (for tests and the back key).
    QList<QDialog*> openViews() const;

private:
    std::shared_ptr<DialogRoute> push(DialogView view, std::optional<bool> sheetScrollControlled);

    std::shared_ptr<RootNavKey> key_;
    QPointer<QWidget> window_;
    DialogViews views_;
    QList<QPointer<QDialog>> open_;
};
