/*
 * Keeps one page stack per shell branch and one for pages outside the shell, and moves between
 * them. A navigation resolves its location through the redirect and the table, asks the exit hooks
 * of pages about to leave, and only then changes the stacks and emits navigated. Hooks can
 * suspend, so navigations take a new generation_ number, and one that wakes up to a newer number
 * gives up. A location that cannot be resolved sets error_ and leaves the stacks alone.
 */
#include "router/router.h"

#include "async/detached.h"

#include <QPointer>

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

// The count must not exceed the length of either stack; kindOf passes the shorter one.
bool samePages(const std::vector<RoutePage>& a, const std::vector<RoutePage>& b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (a[i].state.pageKey != b[i].state.pageKey)
            return false;
    return true;
}

// Forward and back need one stack to begin with all the pages of the other: [a] to [a, b] is
// forward and [a, b] to [a] is back, while [a] to [b] or an unchanged stack is a replacement.
NavigationKind kindOf(const std::vector<RoutePage>& before, const std::vector<RoutePage>& after) {
    if (after.size() > before.size() && samePages(before, after, before.size()))
        return NavigationKind::forward;
    if (after.size() < before.size() && samePages(before, after, after.size()))
        return NavigationKind::back;
    return NavigationKind::replace;
}

// Pages of `before` that `after` no longer holds, top first.
std::vector<RoutePage> leavingPages(const std::vector<RoutePage>& before, const std::vector<RoutePage>& after) {
    std::vector<RoutePage> leaving;
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        const bool kept = std::ranges::any_of(after, [&](const RoutePage& p) { return p.state.pageKey == it->state.pageKey; });
        if (!kept)
            leaving.push_back(*it);
    }
    return leaving;
}

} // namespace

Router::Router(RouteConfig config, QObject* parent)
    : QObject(parent), table_(std::make_shared<const RouteTable>(std::move(config))) {
    branches_.resize(table_->config().branches.size());
}

void Router::setConfig(RouteConfig config) {
    // The branch the shown page was opened from, by name: the page keeps its way back in the new table.
    QString openerName;
    if (inShell_ && !error_ && !currentStack().empty() && currentStack().back().openedFrom >= 0)
        openerName = table_->config().branches.at(std::size_t(currentStack().back().openedFrom)).name;
    // Makes waiting navigations give up. The stacks must be emptied together with the change of
    // table, since their pages point at routes of the old one.
    ++generation_;
    table_ = std::make_shared<const RouteTable>(std::move(config));
    branches_.assign(table_->config().branches.size(), {});
    root_.clear();
    currentBranch_ = -1;
    inShell_ = false;
    Q_EMIT configChanged();
    if (location_.isEmpty())
        return;
    // A member's lambda: it may set the page's opener once the go is done.
    startDetached([](QPointer<Router> self, QString location, QString openerName) -> QCoro::Task<void> {
        auto navigation = self->go(std::move(location));
        const bool went = co_await navigation;
        // The wait may have outlived the router or ended outside the shell, where no branch page
        // is there to be marked.
        if (!went || !self || openerName.isEmpty() || !self->inShell_)
            co_return;
        const auto& branches = self->table_->config().branches;
        for (std::size_t i = 0; i < branches.size(); ++i)
            if (branches[i].name == openerName && int(i) != self->currentBranch_)
                self->branches_.at(std::size_t(self->currentBranch_)).back().openedFrom = int(i);
    }(QPointer(this), location_, openerName));
}

const std::vector<RoutePage>& Router::currentStack() const {
    if (inShell_ && currentBranch_ >= 0)
        return branches_.at(std::size_t(currentBranch_));
    return root_;
}

std::vector<RoutePage>& Router::targetStack(int branch) {
    return branch >= 0 ? branches_.at(std::size_t(branch)) : root_;
}

Router::Resolution Router::resolve(QString location) const {
    const auto& config = table_->config();
    for (int redirects = 0;;) {
        const auto parsed = RouteLocation::parse(location);
        if (!parsed)
            return {{}, location, QStringLiteral("not a location: %1").arg(location.left(200))};
        auto match = table_->match(*parsed);
        if (config.redirect) {
            // An unmatched location is put to the redirect too, with an empty route name, so it
            // can be sent elsewhere before it counts as an error.
            RouteState state = match.empty() ? RouteState{*parsed, {}, {}, parsed->normalizedPath(), {}, {}}
                                             : match.states.back();
            // Getting the same location back means keeping it, which ends the loop. With a limit
            // of 5, the fifth redirect is still followed and the sixth is the error.
            if (auto next = config.redirect(state); next && *next != location) {
                if (++redirects > config.redirectLimit)
                    return {{}, location, QStringLiteral("more than %1 redirects").arg(config.redirectLimit)};
                location = *next;
                continue;
            }
        }
        if (match.empty())
            return {{}, location, QStringLiteral("no route for %1").arg(location.left(200))};
        return {std::move(match), location, std::nullopt};
    }
}

std::vector<RoutePage> Router::pagesOf(const Resolution& resolution) const {
    std::vector<RoutePage> pages;
    const auto& match = resolution.match;
    for (std::size_t i = 0; i < match.routes.size(); ++i) {
        const bool leaf = i + 1 == match.routes.size();
        // Only the leaf carries the query: for "/settings/rule/3?x=1", a parent that matched
        // "/settings" gets just that, and it becomes the current location once the leaf is popped.
        pages.push_back({match.routes[i], match.states[i], leaf ? resolution.location : match.states[i].matchedLocation});
    }
    return pages;
}

// The error is shown over the untouched stacks; the next successful go() or goBranch() clears it.
void Router::fail(QString location, QString error) {
    location_ = std::move(location);
    error_ = std::move(error);
    Q_EMIT navigated(NavigationKind::replace);
}

QCoro::Task<bool> Router::exitAll(std::vector<RoutePage> leaving, quint64 generation) {
    QPointer self(this);
    for (const auto& page : leaving) {
        if (!page.route->onExit)
            continue;
        // Copied because the route belongs to the table, which setConfig may replace while the
        // hook waits. The generation test below then returns before another route of the old table
        // is touched.
        const auto hook = page.route->onExit;
        auto asked = hook(page.state);
        const bool allowed = co_await asked;
        if (!self || generation != generation_ || !allowed)
            co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Router::go(QString location) {
    const auto generation = ++generation_;
    const auto resolution = resolve(std::move(location));
    if (resolution.error) {
        fail(resolution.location, *resolution.error);
        co_return false;
    }
    const int branch = resolution.match.branch;
    auto pages = pagesOf(resolution);
    const auto& before = targetStack(branch);
    auto leaving = leavingPages(before, pages);
    // Entering the shell empties root_, so its pages are asked as well. Going the other way keeps
    // the branch stacks and asks none of their pages.
    if (branch >= 0)
        std::ranges::copy(leavingPages(root_, {}), std::back_inserter(leaving));
    QPointer self(this);
    auto exits = exitAll(std::move(leaving), generation);
    if (!co_await exits || !self)
        co_return false;
    // Worked out before the state changes. Only a comparison with the stack on display can mean
    // forward or back; arriving from another stack or from an error is a replacement.
    const bool wasShown = (branch >= 0) == inShell_ && (branch < 0 || branch == currentBranch_) && error_ == std::nullopt;
    auto& stack = targetStack(branch);
    const auto kind = wasShown ? kindOf(stack, pages) : NavigationKind::replace;
    stack = std::move(pages);
    if (branch >= 0) {
        root_.clear();
        currentBranch_ = branch;
    }
    inShell_ = branch >= 0;
    location_ = resolution.location;
    error_.reset();
    Q_EMIT navigated(kind);
    co_return true;
}

QCoro::Task<bool> Router::goNamed(QString name, QHash<QString, QString> pathParameters, QueryItems query) {
    const auto location = table_->namedLocation(name, pathParameters, query);
    // An unknown name or a missing parameter becomes the shown error, with the name standing in
    // for the location.
    if (!location) {
        fail(name, location.error());
        co_return false;
    }
    auto navigation = go(*location);
    co_return co_await navigation;
}

QCoro::Task<bool> Router::push(QString location) {
    const auto resolution = resolve(location);
    // A page can only be put on top of the stack being shown. For another stack, or while an error
    // is shown, go() builds the target's whole stack instead.
    const bool here = !resolution.error && !error_ && !currentStack().empty() &&
                      (resolution.match.branch >= 0 ? inShell_ && resolution.match.branch == currentBranch_ : !inShell_);
    if (!here) {
        // Remembered only for a move from one branch to another, so that back() can return there.
        const int from = inShell_ && !error_ && !resolution.error && resolution.match.branch >= 0 ? currentBranch_ : -1;
        QPointer self(this);
        auto navigation = go(std::move(location));
        const bool went = co_await navigation;
        if (went && self && from >= 0 && inShell_ && currentBranch_ != from)
            branches_.at(std::size_t(currentBranch_)).back().openedFrom = from;
        co_return went;
    }
    ++generation_;
    // Only the leaf is added and nothing leaves, so no hook is asked. The counter gives keys such
    // as "/settings/rule/3#1" and "/settings/rule/3#2", which keeps two copies of one location
    // apart when stacks are compared.
    auto page = pagesOf(resolution).back();
    page.state.pageKey += QStringLiteral("#%1").arg(++pushCount_);
    targetStack(resolution.match.branch).push_back(std::move(page));
    location_ = resolution.location;
    Q_EMIT navigated(NavigationKind::forward);
    co_return true;
}

QCoro::Task<bool> Router::pushNamed(QString name, QHash<QString, QString> pathParameters, QueryItems query) {
    const auto location = table_->namedLocation(name, pathParameters, query);
    if (!location) {
        fail(name, location.error());
        co_return false;
    }
    auto navigation = push(*location);
    co_return co_await navigation;
}

QCoro::Task<bool> Router::pop() {
    if (!canPop() || error_)
        co_return false;
    const auto generation = ++generation_;
    std::vector<RoutePage> leaving{currentStack().back()};
    QPointer self(this);
    auto exits = exitAll(std::move(leaving), generation);
    if (!co_await exits || !self)
        co_return false;
    // Looked up again after the wait rather than held across it. A page has to remain underneath,
    // as its location is read right after pop_back().
    auto& stack = targetStack(inShell_ ? currentBranch_ : -1);
    stack.pop_back();
    location_ = stack.back().location;
    Q_EMIT navigated(NavigationKind::back);
    co_return true;
}

bool Router::canGoBack() const {
    if (error_)
        return false;
    // Even the last page of a branch has a way back when it was opened from another branch.
    return canPop() || (inShell_ && !currentStack().empty() && currentStack().back().openedFrom >= 0);
}

// The opening branch takes precedence over the page underneath: a rule page pushed from branch 0
// onto branch 1 leads back to branch 0, not to the page below it in branch 1.
QCoro::Task<bool> Router::back() {
    const int from = inShell_ && !error_ && !currentStack().empty() ? currentStack().back().openedFrom : -1;
    if (from < 0 || from >= branchCount()) {
        auto popping = pop();
        co_return co_await popping;
    }
    // Removed first, so that this branch shows the page below when it is next visited; a lone page
    // stays, as the stack would be empty without it. The removal emits nothing, because goBranch()
    // announces the switch.
    if (canPop()) {
        const auto generation = ++generation_;
        QPointer self(this);
        auto exits = exitAll({currentStack().back()}, generation);
        if (!co_await exits || !self)
            co_return false;
        branches_.at(std::size_t(currentBranch_)).pop_back();
    }
    auto switching = goBranch(from);
    co_return co_await switching;
}

QCoro::Task<bool> Router::goBranch(int index) {
    if (index < 0 || index >= branchCount())
        co_return false;
    const auto& stack = branches_.at(std::size_t(index));
    // An empty branch has no page to show yet, and pages outside the shell have to be asked and
    // cleared; go() takes care of both.
    if (stack.empty() || !root_.empty()) {
        QString target = *table_->fullPath(table_->config().branches.at(std::size_t(index)).name);
        if (!stack.empty())
            target = stack.back().location;
        auto navigation = go(std::move(target));
        co_return co_await navigation;
    }
    // A plain switch: no page leaves its stack, so no hook is asked, but waiting navigations still
    // have to give up.
    ++generation_;
    currentBranch_ = index;
    inShell_ = true;
    location_ = stack.back().location;
    error_.reset();
    Q_EMIT navigated(NavigationKind::branch);
    co_return true;
}

// Sends the current location through go() again, so the redirect is asked anew and may now answer
// differently. Pushed copies are not rebuilt, since go() makes its pages from the location alone.
QCoro::Task<bool> Router::refresh() {
    // Named first: g++ 12 may destroy the temporaries of a co_await expression twice.
    QString target = location_.isEmpty() ? QStringLiteral("/") : location_;
    auto navigation = go(std::move(target));
    co_return co_await navigation;
}

} // namespace platform
