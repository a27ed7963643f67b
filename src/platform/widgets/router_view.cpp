/*
 * Mirrors the router's stacks in widgets: an outer stack shows the shell with a host per branch,
 * the root pages, or an empty canvas on an error. Without an error, sync makes the pages missing
 * from pages_, selects the current one, may start a transition and then drops pages that are on no
 * stack. pages_ maps page keys to widgets, so a page keeps its widget across navigations while its
 * key stays on a stack. A changed configuration clears hosts and pages through rebuildHosts, which
 * must run before sync indexes branches_.
 */
#include "widgets/router_view.h"

#include "widgets/page_transition.h"

#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace platform {

RouterView::RouterView(Router& router, PageFactory factory, QWidget* parent)
    : QWidget(parent),
      router_(router),
      factory_(std::move(factory)),
      outer_(new QStackedWidget(this)),
      shell_(new QStackedWidget(outer_)),
      root_(new QStackedWidget(outer_)),
      unknown_(emptyCanvas()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outer_);
    shell_->setObjectName(QStringLiteral("shell"));
    root_->setObjectName(QStringLiteral("rootPages"));
    unknown_->setObjectName(QStringLiteral("unknownLocation"));
    outer_->addWidget(shell_);
    outer_->addWidget(root_);
    outer_->addWidget(unknown_);
    rebuildHosts();
    connect(&router_, &Router::configChanged, this, &RouterView::rebuildHosts);
    connect(&router_, &Router::navigated, this, &RouterView::sync);
    // Shows the router's present location without waiting for a navigated signal.
    sync(NavigationKind::replace);
}

QWidget* RouterView::emptyCanvas() const {
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(true);
    canvas->setBackgroundRole(QPalette::Window);
    return canvas;
}

void RouterView::rebuildHosts() {
    // Branch pages are children of these hosts and are deleted with them; root_ itself stays, so
    // its pages are removed one by one below.
    for (auto* host : branches_)
        host->deleteLater();
    branches_.clear();
    pages_.clear();
    while (root_->count() > 0) {
        auto* page = root_->widget(0);
        // removeWidget lowers count() at once; deleteLater alone would leave the loop without an
        // end.
        root_->removeWidget(page);
        page->deleteLater();
    }
    for (int i = 0; i < router_.branchCount(); ++i) {
        auto* host = new QStackedWidget(shell_);
        host->setObjectName(QStringLiteral("branch%1").arg(i));
        shell_->addWidget(host);
        branches_.push_back(host);
    }
}

QStackedWidget* RouterView::branchHost(int index) const {
    return index >= 0 && std::cmp_less(index, branches_.size()) ? branches_[std::size_t(index)] : nullptr;
}

QWidget* RouterView::currentPage() const {
    if (outer_->currentWidget() == unknown_)
        return unknown_;
    // A shell without branches has no current widget; the cast then gives null, and so does this
    // method.
    auto* host = outer_->currentWidget() == shell_ ? qobject_cast<QStackedWidget*>(shell_->currentWidget()) : root_;
    return host ? host->currentWidget() : nullptr;
}

QWidget* RouterView::pageFor(QStackedWidget* host, const RoutePage& page) {
    const auto& key = page.state.pageKey;
    if (auto existing = pages_.value(key))
        return existing;
    // A missing factory, or one that returns null, leads to an empty canvas, so the page still has
    // a widget to show.
    QWidget* widget = factory_ ? factory_(page.state) : nullptr;
    if (!widget)
        widget = emptyCanvas();
    widget->setProperty("pageKey", key);
    widget->setProperty("routeName", page.state.name);
    // sync reads this back for a leaving page, whose route may no longer be on the router's
    // stacks.
    widget->setProperty("pageTransition", int(page.route->transition));
    host->addWidget(widget);
    pages_.insert(key, widget);
    return widget;
}

void RouterView::rebuildPages(const std::function<bool(const QWidget& page)>& which) {
    bool dropped = false;
    for (auto it = pages_.begin(); it != pages_.end();) {
        QWidget* widget = it.value();
        if (!widget || !which(*widget)) {
            ++it;
            continue;
        }
        if (auto* parentHost = qobject_cast<QStackedWidget*>(widget->parentWidget()))
            parentHost->removeWidget(widget);
        widget->deleteLater();
        it = pages_.erase(it);
        dropped = true;
    }
    // The stacks are as they were: the pages dropped are built again where they stand.
    if (dropped && !router_.error())
        sync(NavigationKind::replace);
}

void RouterView::sync(NavigationKind kind) {
    if (router_.error()) {
        // This path returns before the pruning below, so an error does not cost the pages already
        // built.
        outer_->setCurrentWidget(unknown_);
        return;
    }
    QWidget* before = currentPage();
    QSet<QString> live;
    auto place = [&](QStackedWidget* host, const std::vector<RoutePage>& stack) {
        for (const auto& page : stack) {
            live.insert(page.state.pageKey);
            pageFor(host, page);
        }
    };
    // Every branch is placed, not only the current one, so pages in other branches stay live
    // across a branch switch.
    for (int i = 0; i < router_.branchCount(); ++i)
        place(branches_[std::size_t(i)], router_.branchStack(i));
    place(root_, router_.rootStack());

    const auto& stack = router_.currentStack();
    QStackedWidget* host = router_.inShell() ? branchHost(router_.currentBranch()) : root_;
    if (host && !stack.empty()) {
        if (router_.inShell())
            shell_->setCurrentWidget(host);
        outer_->setCurrentWidget(router_.inShell() ? shell_ : root_);
        host->setCurrentWidget(pages_.value(stack.back().state.pageKey));
    }
    QWidget* after = currentPage();

    const bool animate = animations_ && before && after && before != after && isVisible() &&
                         (kind == NavigationKind::forward || kind == NavigationKind::back);
    if (animate) {
        // Going back from page b to page a, b moves with its own transition and a is the still
        // picture; going forward from a to b, b moves again, over a.
        const bool forward = kind == NavigationKind::forward;
        // The page that moves brings its route's transition in, and takes it out again.
        const auto* moving = forward ? after : before;
        const auto transition = PageTransition(moving->property("pageTransition").toInt());
        // A page not shown before may lack its final size, and grab() would picture it at the
        // wrong one.
        after->resize(outer_->size());
        PageTransitionOverlay::start(outer_, transition, forward, forward ? before->grab() : after->grab(),
                                     forward ? after->grab() : before->grab());
    }
    // Runs after the pictures are taken, because a leaving page is removed from its host here.
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (live.contains(it.key())) {
            ++it;
            continue;
        }
        if (auto widget = it.value()) {
            if (auto* parentHost = qobject_cast<QStackedWidget*>(widget->parentWidget()))
                parentHost->removeWidget(widget);
            widget->deleteLater();
        }
        it = pages_.erase(it);
    }
}

} // namespace platform
