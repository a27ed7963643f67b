// A push and a pop between two pages through the router and its view (animations off), against the same page
// switch done on a bare QStackedWidget: a new page is built, added and shown, then the first page is shown again and
// the new one deleted. Both count the GUI thread's CPU time, deferred deletes included. Goal: ratio at most 2x.
#include "async/detached.h"
#include "ratio_reporter.h"
#include "router/router.h"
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

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_RouterPushPop(benchmark::State& state) {
    platform::RouteConfig config;
    config.branches = {platform::Route{QStringLiteral("/settings"), QStringLiteral("settings"),
                                       platform::PageTransition::standard,
                                       {platform::Route{QStringLiteral("general"), QStringLiteral("general"),
                                                        platform::PageTransition::slide}}}};
    platform::Router router(config);
    platform::RouterView view(router, [](const platform::RouteState& s) { return page(s.name); });
    view.setAnimationsEnabled(false);
    view.resize(800, 600);
    view.show();
    platform::startDetached(router.go(QStringLiteral("/settings")));
    int navigations = 0;
    QObject::connect(&router, &platform::Router::navigated, [&] { ++navigations; });
    for (auto _ : state) {
        platform::startDetached(router.push(QStringLiteral("/settings/general")));
        platform::startDetached(router.pop());
        flushDeletes();
    }
    if (navigations != 2 * int(state.iterations()))
        state.SkipWithError("a navigation did not finish synchronously");
}

void BM_StackedWidgetSwitchBaseline(benchmark::State& state) {
    QStackedWidget stack;
    stack.resize(800, 600);
    stack.addWidget(page(QStringLiteral("settings")));
    stack.show();
    for (auto _ : state) {
        auto* next = page(QStringLiteral("general"));
        stack.addWidget(next);
        stack.setCurrentWidget(next);
        stack.setCurrentIndex(0);
        stack.removeWidget(next);
        next->deleteLater();
        flushDeletes();
    }
}

BENCHMARK(BM_RouterPushPop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackedWidgetSwitchBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter("BM_RouterPushPop", "BM_StackedWidgetSwitchBaseline", "router push + pop");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
