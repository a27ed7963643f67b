#pragma once

#include "router/route_table.h"

#include <QObject>

#include <memory>

namespace platform {

// One page on a stack: the route it shows, the state it was built with and the location that shows it.
struct RoutePage {
    const Route* route = nullptr;
    RouteState state;
    QString location;
    // The branch a push from another branch brought this page from (-1: none): going back returns there.
    int openedFrom = -1;
};

// How the shown page changed, so the view can pick its transition.
enum class NavigationKind { replace, forward, back, branch };

// The router: a route table, the shell's page stacks (one per branch, all kept), a stack for the routes outside the
// shell, the current location, and the top-level redirect run for every navigation. No widgets: a view follows it
// through `navigated`. Navigations that remove pages ask the pages' exit hooks first; a newer navigation started
// while a hook runs supersedes the older one.
class Router : public QObject {
    Q_OBJECT
public:
    explicit Router(RouteConfig config, QObject* parent = nullptr);

    const RouteTable& table() const { return *table_; }
    // Switches to another table and resolves the current location in it; the stacks start afresh, no hook runs.
    void setConfig(RouteConfig config);

    // Replace the stack with the pages the location matches (after the redirect).
    QCoro::Task<bool> go(QString location);
    QCoro::Task<bool> goNamed(QString name, QHash<QString, QString> pathParameters = {}, QueryItems query = {});
    // Put the page the location matches on top of the current stack. A location of another branch is a `go` whose
    // top page remembers the branch it was opened from; one outside the shell is a plain `go`.
    QCoro::Task<bool> push(QString location);
    QCoro::Task<bool> pushNamed(QString name, QHash<QString, QString> pathParameters = {}, QueryItems query = {});
    // Remove the top page when its exit hook allows; false when nothing can be popped or the hook refused.
    QCoro::Task<bool> pop();
    // Back to where the current page was opened from: a page pushed from another branch leaves its stack (a branch
    // root stays) and that branch shows again; any other page is popped. False when neither applies.
    QCoro::Task<bool> back();
    // Show a branch with the stack it kept; an empty branch goes to its root.
    QCoro::Task<bool> goBranch(int index);
    // Run the redirect again for the current location.
    QCoro::Task<bool> refresh();

    bool canPop() const { return currentStack().size() > 1; }
    // Whether `back` has somewhere to go.
    bool canGoBack() const;
    QString location() const { return location_; }
    bool inShell() const { return inShell_; }
    int currentBranch() const { return currentBranch_; }
    int branchCount() const { return int(branches_.size()); }
    const std::vector<RoutePage>& branchStack(int index) const { return branches_.at(std::size_t(index)); }
    const std::vector<RoutePage>& rootStack() const { return root_; }
    const std::vector<RoutePage>& currentStack() const;
    // Set while the last navigation ended at an unknown location or took too many redirects.
    const std::optional<QString>& error() const { return error_; }

Q_SIGNALS:
    void navigated(platform::NavigationKind kind);
    void configChanged();

private:
    struct Resolution {
        RouteMatch match;
        QString location;
        std::optional<QString> error;
    };
    Resolution resolve(QString location) const;
    std::vector<RoutePage> pagesOf(const Resolution& resolution) const;
    std::vector<RoutePage>& targetStack(int branch);
    void fail(QString location, QString error);
    QCoro::Task<bool> exitAll(std::vector<RoutePage> leaving, quint64 generation);

    std::shared_ptr<const RouteTable> table_;
    std::vector<std::vector<RoutePage>> branches_;
    std::vector<RoutePage> root_;
    int currentBranch_ = -1;
    bool inShell_ = false;
    QString location_;
    std::optional<QString> error_;
    quint64 generation_ = 0;
    quint64 pushCount_ = 0;
};

} // namespace platform
