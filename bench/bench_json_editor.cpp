// The configuration editor on a 1 MB configuration: opening it (goal: within 500 ms) and one keystroke in a row's
// field (goal: at most 16 ms of GUI-thread time), each against a plain editor of the same document: the text read
// as a QJsonDocument and shown indented in a QPlainTextEdit (the editor reads the text and shows it as rows; one
// 1 MB line, as before, made the plain editor lay out the whole document on every change and flattered the app),
// and a keystroke in the indented text.
#include "features/profile/details/json_editor.h"
#include "features/profile/details/json_row_delegate.h"
#include "core/utils/json_reading.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QJsonDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// About 1 MB: outbounds of the usual shape, each with TLS and a transport.
QString configuration() {
    nlohmann::ordered_json outbounds = nlohmann::ordered_json::array();
    for (int i = 0; outbounds.dump().size() < 1'000'000; ++i) {
        outbounds.push_back(
            {{"type", "vless"},
             {"tag", "proxy-" + std::to_string(i)},
             {"server", "203.0.113." + std::to_string(i % 250)},
             {"server_port", 443 + i % 1000},
             {"uuid", "00000000-0000-4000-8000-" + std::to_string(100000000000LL + i)},
             {"flow", "xtls-rprx-vision"},
             {"tls",
              {{"enabled", true},
               {"server_name", "edge.example.com"},
               {"utls", {{"enabled", true}, {"fingerprint", "chrome"}}}}},
             {"transport", {{"type", "ws"}, {"path", "/ws"}, {"headers", {{"Host", "edge.example.com"}}}}}});
    }
    nlohmann::ordered_json config = {{"outbounds", outbounds}, {"endpoints", nlohmann::ordered_json::array()}};
    return QString::fromStdString(config.dump());
}

const QString& text() {
    static const QString value = configuration();
    return value;
}

const QByteArray& utf8Text() {
    static const QByteArray value = text().toUtf8();
    return value;
}

// The editor is handed the document read from the text (the page reads it off the GUI thread first); the open is
// timed from the text, as the plain side's is.
JsonEditorController::Json document() {
    return readJsonDocument(utf8Text()).value_or(JsonEditorController::Json::object());
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The sample is built once, before the first timed repetition of either side.
void buildSample() {
    static_cast<void>(utf8Text());
}

void BM_EditorOpen(benchmark::State& state) {
    buildSample();
    for (auto _ : state) {
        QWidget window;
        window.resize(868, 668);
        auto* editor = new JsonEditor(
            document(), {QStringList{QStringLiteral("outbounds")}}, platform::Clock::system(),
            [](const nlohmann::ordered_json&) {}, &window);
        editor->resize(window.size());
        window.show();
        settle();
        benchmark::DoNotOptimize(editor->grab());
    }
}

void BM_PlainTextOpenBaseline(benchmark::State& state) {
    buildSample();
    for (auto _ : state) {
        QWidget window;
        window.resize(868, 668);
        auto* edit = new QPlainTextEdit(&window);
        edit->setPlainText(QString::fromUtf8(QJsonDocument::fromJson(utf8Text()).toJson(QJsonDocument::Indented)));
        edit->resize(window.size());
        window.show();
        settle();
        benchmark::DoNotOptimize(edit->grab());
    }
}

// Types a letter and takes it back again, so the text keeps its length.
void typeInto(QWidget* target, bool letter) {
    QKeyEvent press(QEvent::KeyPress, letter ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                    letter ? QStringLiteral("a") : QString());
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, letter ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
}

void BM_EditorKeystroke(benchmark::State& state) {
    QWidget window;
    window.resize(868, 668);
    auto* editor = new JsonEditor(
        document(), {QStringList{QStringLiteral("outbounds")}}, platform::Clock::system(),
        [](const nlohmann::ordered_json&) {}, &window);
    editor->resize(window.size());
    window.show();
    settle();
    JsonTreeModel* model = editor->controller()->model();
    const int proxy = model->rowOf({std::string("config"), std::string("outbounds"), std::size_t(3)});
    model->toggle(proxy);
    const int server =
        model->rowOf({std::string("config"), std::string("outbounds"), std::size_t(3), std::string("server")});
    editor->tree()->editField(server, JsonRowDelegate::Field::value);
    settle();
    auto* field = editor->tree()->findChild<QLineEdit*>(QStringLiteral("valueEditor"));
    if (!field) {
        state.SkipWithError("no field editor");
        return;
    }
    bool letter = true;
    for (auto _ : state) {
        typeInto(field, letter);
        letter = !letter;
    }
}

void BM_PlainTextKeystrokeBaseline(benchmark::State& state) {
    QWidget window;
    window.resize(868, 668);
    auto* edit = new QPlainTextEdit(&window);
    edit->setPlainText(QString::fromUtf8(QJsonDocument::fromJson(utf8Text()).toJson(QJsonDocument::Indented)));
    edit->resize(window.size());
    window.show();
    edit->setFocus();
    // In the value of the fourth outbound's server, as on the editor's side.
    QTextCursor cursor = edit->document()->find(QStringLiteral("\"server\": \"203.0.113.3\""));
    cursor.movePosition(QTextCursor::Left);
    edit->setTextCursor(cursor);
    settle();
    bool letter = true;
    for (auto _ : state) {
        typeInto(edit, letter);
        letter = !letter;
    }
}

BENCHMARK(BM_EditorOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainTextOpenBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EditorKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTextKeystrokeBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(
        argc, argv,
        {{"BM_EditorOpen", "BM_PlainTextOpenBaseline", "configuration editor open (1 MB)", "open"},
         {"BM_EditorKeystroke", "BM_PlainTextKeystrokeBaseline", "keystroke in a row (1 MB)", "keystroke"}});
}
