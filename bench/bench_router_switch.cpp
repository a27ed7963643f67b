// A push and a pop between two pages through the router and its view (animations off), against the same page
// switch done on a bare QStackedWidget: a new page is built, added and shown, then the first page is shown again and
// the new one deleted. After each step both let the event loop run, so every switch is laid out and painted as a
// user would see it (without that, neither side painted anything and the figure compared only bookkeeping), and
// deferred deletes are flushed. Both count the GUI thread's CPU time. Goal: ratio at most 2x.
#include "async/detached.h"
#include "paint_counter.h"
#include "router/router.h"
#include "widget_bench_main.h"
#include "widgets/router_view.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>

namespace {

QWidget* page(const QString& name) {
    auto* label = new QLabel(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void BM_RouterPushPop(benchmark::State& state) {
    platform::RouteConfig config;
    config.branches = {platform::Route{
        QStringLiteral("/settings"),
        QStringLiteral("settings"),
        platform::PageTransition::standard,
        {platform::Route{QStringLiteral("general"), QStringLiteral("general"), platform::PageTransition::slide}}}};
    platform::Router router(config);
    platform::RouterView view(router, [](const platform::RouteState& s) { return page(s.name); });
    view.setAnimationsEnabled(false);
    view.resize(800, 600);
    view.show();
    platform::startDetached(router.go(QStringLiteral("/settings")));
    settle();
    int navigations = 0;
    QObject::connect(&router, &platform::Router::navigated, [&] { ++navigations; });
    PaintCounter counter;
    for (auto _ : state) {
        platform::startDetached(router.push(QStringLiteral("/settings/general")));
        settle();
        platform::startDetached(router.pop());
        settle();
    }
    reportPaints(state, counter, "paints per switch", 2);
    if (navigations != 2 * int(state.iterations()))
        state.SkipWithError("a navigation did not finish synchronously");
}

void BM_StackedWidgetSwitchBaseline(benchmark::State& state) {
    QStackedWidget stack;
    stack.resize(800, 600);
    stack.addWidget(page(QStringLiteral("settings")));
    stack.show();
    settle();
    PaintCounter counter;
    for (auto _ : state) {
        auto* next = page(QStringLiteral("general"));
        stack.addWidget(next);
        stack.setCurrentWidget(next);
        settle();
        stack.setCurrentIndex(0);
        stack.removeWidget(next);
        next->deleteLater();
        settle();
    }
    reportPaints(state, counter, "paints per switch", 2);
}

BENCHMARK(BM_RouterPushPop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackedWidgetSwitchBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(
        argc, argv, {{"BM_RouterPushPop", "BM_StackedWidgetSwitchBaseline", "router push + pop", "push and pop"}});
}
