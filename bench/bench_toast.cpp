// A toast shown over the window (the one on screen leaves and is deleted, the new one is built, placed and drawn)
// against a bare QStackedWidget page switch, both as GUI-thread CPU time. After each step both let the event loop
// run (layout, paint, the deletes asked for) and count the paints they get: each side must paint. Goal: at most 2x.
#include "core/notification/in_app_notification_controller.h"
#include "core/notification/snack_bar_host.h"
#include "paint_counter.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

void BM_ToastShow(benchmark::State& state) {
    SnackBarHost::setAnimationsEnabled(false);
    platform::ProviderContainer container;
    QWidget window;
    window.resize(800, 600);
    new SnackBarHost(container, &window);
    window.show();
    QCoreApplication::processEvents();
    const auto toasts = container.read(inAppNotificationControllerProvider);
    // The first toast also loads fonts and styles; it is not what is measured.
    toasts->showInfoToast(QStringLiteral("warming up"));
    settle();
    PaintCounter counter;
    int i = 0;
    for (auto _ : state) {
        toasts->showInfoToast((++i % 2) ? QStringLiteral("Copied to the clipboard") : QStringLiteral("Profile saved"));
        settle();
    }
    reportPaints(state, counter, "paints per show", 1);
}

void BM_StackedPageSwitchBaseline(benchmark::State& state) {
    QWidget window;
    window.resize(800, 600);
    auto* layout = new QVBoxLayout(&window);
    auto* stack = new QStackedWidget(&window);
    layout->addWidget(stack);
    for (const char* text : {"first page", "second page"}) {
        auto* page = new QWidget(stack);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(new QLabel(QString::fromUtf8(text), page));
        stack->addWidget(page);
    }
    window.show();
    settle();
    PaintCounter counter;
    for (auto _ : state) {
        stack->setCurrentIndex(1 - stack->currentIndex());
        settle();
    }
    reportPaints(state, counter, "paints per switch", 1);
}

BENCHMARK(BM_ToastShow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackedPageSwitchBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv,
                               {{"BM_ToastShow", "BM_StackedPageSwitchBaseline", "toast show vs page switch", "show"}});
}
