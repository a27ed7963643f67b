// Cold start of the client to the first frame that holds its root view, against a bare Qt window to its first
// frame. Each run is a fresh process with empty folders, timed from its start to its exit; the child exits at the
// first qualifying paint. Goal: at most 3x the bare window.
// Second figure: folders seeded by cold_start_seed (1,000 stored profiles, the first active, the introduction
// done), to the first frame of the home route (the first paint inside the root view once the splash has gone),
// against the same bare window. Third, for orientation: to the program window's first frame (the splash, shown by
// the start-up's window step before the later steps run).
// Like the program, this one links only the host and loads libApp.so, which holds the app's libraries: linking
// them here as well would register the core protocol's descriptors twice and abort.
#include "engine/guarded_application.h"
#include "engine/view_engine.h"
#include "main_window.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int runsPerKind = 7;
constexpr int storedProfiles = 1000;
constexpr int childLimitMs = 30000;

bool insideWidgetNamed(QObject* object, QStringView name) {
    for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
        if (widget->objectName() == name)
            return true;
    }
    return false;
}

bool insideRootView(QObject* object) {
    return insideWidgetNamed(object, u"splashCover");
}

// The splash has gone (removed, or fading out and no longer taking input) once the home route had its frame.
bool splashGone(QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* window = widget ? widget->window() : nullptr;
    auto* splash = window ? window->findChild<QWidget*>(QStringLiteral("splash")) : nullptr;
    return window && window->findChild<QWidget*>(QStringLiteral("app")) &&
           (!splash || splash->testAttribute(Qt::WA_TransparentForMouseEvents));
}

enum class Frame { any, rootView, homeRoute };

// Ends the process at the first paint that qualifies.
class FirstFrame final : public QObject {
public:
    explicit FirstFrame(Frame frame)
        : frame_(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        // The home route's frame is a paint inside the home page itself: another page (the introduction of
        // fresh folders) never qualifies, and the run fails at its time limit instead of timing the wrong page.
        const bool qualifies =
            frame_ == Frame::any ||
            (insideRootView(watched) &&
             (frame_ == Frame::rootView || (splashGone(watched) && insideWidgetNamed(watched, u"home"))));
        if (qualifies) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }

private:
    Frame frame_;
};

int runClient(int argc, char** argv, Frame frame) {
    platform::GuardedApplication app(argc, argv);
    FirstFrame firstFrame(frame);
    app.installEventFilter(&firstFrame);
    platform::ViewEngine engine;
    host::MainWindow window(engine);
    // Another build's libApp.so (QUILLMARSH_BENCH_BIN_DIR) lets one run compare two builds by turns.
    const QString binDir = qEnvironmentVariable("QUILLMARSH_BENCH_BIN_DIR", QStringLiteral(QUILLMARSH_BIN_DIR));
    const QString error = engine.run(QDir(binDir).filePath(QStringLiteral("libApp.so")));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_cold_start: %s\n", qPrintable(error));
        return 1;
    }
    // As in the program: the start-up's window step shows the window (and not at all on a silent start).
    return QApplication::exec();
}

int runBare(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstFrame firstFrame(Frame::any);
    app.installEventFilter(&firstFrame);
    QWidget window;
    window.resize(868, 668);
    window.show();
    return QApplication::exec();
}

// Milliseconds from start to exit of one child run, or a negative number when it failed. With seed, the folders
// get the stored profiles first (not timed).
double timeChild(const QString& program, const QString& kind, bool seed = false) {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    if (seed) {
        QProcess seeding;
        seeding.setProcessEnvironment(environment);
        seeding.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        seeding.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("cold_start_seed")), {});
        if (!seeding.waitForFinished(childLimitMs) || seeding.exitCode() != 0)
            return -1;
    }
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")) && !environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(program, {QStringLiteral("--child"), kind});
    if (!child.waitForFinished(childLimitMs)) {
        child.kill();
        child.waitForFinished(1000);
        return -1;
    }
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? elapsed : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        const QByteArray kind = argv[2];
        if (kind == "client")
            return runClient(argc, argv, Frame::rootView);
        if (kind == "home")
            return runClient(argc, argv, Frame::homeRoute);
        if (kind == "window")
            return runClient(argc, argv, Frame::any);
        return runBare(argc, argv);
    }

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> client;
    std::vector<double> home;
    std::vector<double> bare;
    std::vector<double> window;
    for (int i = 0; i < runsPerKind; ++i) {
        const double clientMs = timeChild(self, QStringLiteral("client"));
        const double homeMs = timeChild(self, QStringLiteral("home"), true);
        const double bareMs = timeChild(self, QStringLiteral("bare"));
        const double windowMs = timeChild(self, QStringLiteral("window"));
        if (clientMs < 0 || homeMs < 0 || bareMs < 0 || windowMs < 0) {
            std::fprintf(stderr, "bench_cold_start: a child run failed\n");
            return 1;
        }
        client.push_back(clientMs);
        home.push_back(homeMs);
        bare.push_back(bareMs);
        window.push_back(windowMs);
    }
    // Each figure as the minimum and the median of its runs, with the ratios of both to the bare window's.
    const auto line = [&bare](const char* what, const std::vector<double>& runs) {
        const double least = *std::min_element(runs.begin(), runs.end());
        const double bareLeast = *std::min_element(bare.begin(), bare.end());
        std::printf("%s: min %.1f ms, median %.1f ms; bare Qt window min %.1f ms, median %.1f ms; ratio of medians "
                    "%.2fx, of minima %.2fx (%d runs each)\n",
                    what, least, median(runs), bareLeast, median(bare), median(runs) / median(bare),
                    least / bareLeast, runsPerKind);
    };
    line("cold start to the root view's first frame", client);
    line("cold start with 1000 stored profiles to the home route's first frame", home);
    line("cold start to the program window's first frame (the splash)", window);
    return 0;
}
