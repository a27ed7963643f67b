// Cold start of the client to the first frame that holds its root view, against a bare Qt window to its first
// frame. Each run is a fresh process with empty folders, timed from its start to its exit; the child exits at the
// first qualifying paint. Goal: at most 3x the bare window.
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
constexpr int childLimitMs = 30000;

bool insideRootView(QObject* object) {
    for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
        if (widget->objectName() == u"splashCover")
            return true;
    }
    return false;
}

// Ends the process at the first paint that qualifies.
class FirstFrame final : public QObject {
public:
    explicit FirstFrame(bool rootViewOnly)
        : rootViewOnly_(rootViewOnly) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && (!rootViewOnly_ || insideRootView(watched))) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }

private:
    bool rootViewOnly_;
};

int runClient(int argc, char** argv) {
    platform::GuardedApplication app(argc, argv);
    FirstFrame firstFrame(true);
    app.installEventFilter(&firstFrame);
    platform::ViewEngine engine;
    host::MainWindow window(engine);
    const QString error = engine.run(QDir(QStringLiteral(QUILLMARSH_BIN_DIR)).filePath(QStringLiteral("libApp.so")));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_cold_start: %s\n", qPrintable(error));
        return 1;
    }
    window.show();
    return QApplication::exec();
}

int runBare(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstFrame firstFrame(false);
    app.installEventFilter(&firstFrame);
    QWidget window;
    window.resize(868, 668);
    window.show();
    return QApplication::exec();
}

// Milliseconds from start to exit of one child run, or a negative number when it failed.
double timeChild(const QString& program, const QString& kind) {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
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
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return QByteArray(argv[2]) == "client" ? runClient(argc, argv) : runBare(argc, argv);

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> client;
    std::vector<double> bare;
    for (int i = 0; i < runsPerKind; ++i) {
        const double clientMs = timeChild(self, QStringLiteral("client"));
        const double bareMs = timeChild(self, QStringLiteral("bare"));
        if (clientMs < 0 || bareMs < 0) {
            std::fprintf(stderr, "bench_cold_start: a child run failed\n");
            return 1;
        }
        client.push_back(clientMs);
        bare.push_back(bareMs);
    }
    const double clientMs = median(client);
    const double bareMs = median(bare);
    std::printf("cold start to the root view's first frame: %.1f ms, bare Qt window %.1f ms, ratio %.2fx "
                "(median of %d)\n",
                clientMs, bareMs, clientMs / bareMs, runsPerKind);
    return 0;
}
