// Import, export and sharing of the whole route-rule list.
#include "features/route_rules/rules_notifier.h"

#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/notification/reported_task.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/utils/export_files.h"
#include "core/utils/json_reading_async.h"
#include "features/route_rules/rule_json.h"
#include "gen/translations.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// These getters have the plain function type that reported() takes, so the wording comes from the
// Translations handed in when a toast is built.
QString rulesFileSaved(const Translations& t) {
    return t.common().msg().export_().file().success();
}
QString rulesFileNotSaved(const Translations& t) {
    return t.common().msg().export_().file().failure();
}
QString rulesCopied(const Translations& t) {
    return t.common().msg().export_().clipboard().success();
}
QString rulesNotCopied(const Translations& t) {
    return t.common().msg().export_().clipboard().failure();
}
QString rulesTooLargeToCopy(const Translations& t) {
    return t.common().msg().export_().clipboard().contentTooLarge();
}
QString rulesImported(const Translations& t) {
    return t.common().msg().import_().success();
}
QString rulesNotImported(const Translations& t) {
    return t.common().msg().import_().failure();
}

// The rules of a file, read and parsed on the thread pool: reading a file is I/O whatever its size.
QCoro::Task<QList<config::Rule>> rulesInFile(QString path) {
    // The path is captured by value because the lambda runs on another thread. The size limit is
    // passed to the file reader too, ahead of the check in rule_json::read().
    auto reading = platform::offThread([path] {
        return rule_json::read(export_files::readUtf8(path, rule_json::maxImportBytes).toUtf8());
    });
    co_return co_await reading;
}

// The rules of a share payload; a large one is read on the thread pool.
QCoro::Task<QList<config::Rule>> rulesInPayload(QString payload) {
    // Taken before the call below: the order in which arguments are evaluated is not fixed, so
    // size() could otherwise see a string that was already moved from.
    const qsizetype size = payload.size();
    auto reading =
        readDocumentOffThreadWhenLarge(size, [payload = std::move(payload)] { return rule_json::readPayload(payload); });
    co_return co_await reading;
}

} // namespace

// The common frame for work that reports its outcome: it adds this notifier's logger, the warning
// for the log and the two toast texts. The work returns true when it did its job and false when it
// stopped early, for instance after a closed dialog; unreadable rules and failed writes are
// thrown.
QCoro::Task<bool> RulesNotifier::reported(std::function<QCoro::Task<bool>()> work, QString warning,
                                          QString (*success)(const Translations&),
                                          QString (*failure)(const Translations&)) {
    // A success toast offers to put the list back when this operation replaced it (an import).
    auto undoOfThisWork = [this, first = nextReplacedId_](const Translations& t) -> std::optional<ToastAction> {
        // With the next id at 5 when the work starts, an import remembers the old list under 5 and
        // may offer undo. An export remembers nothing, so a list left from an earlier import has
        // id 4 or less and is not offered.
        if (!replaced_ || replaced_->id < first)
            return std::nullopt;
        return undoAction(t);
    };
    return reported_task::run(
        this, std::move(work),
        [this](const QString& message, const platform::Error& error) { loggy().warning(message, error, error.stackTrace); },
        std::move(warning), success, failure, std::move(undoOfThisWork));
}

QCoro::Task<bool> RulesNotifier::saveRulesAsJsonFile() {
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame,
    // so the function object has to exist until its task ends. This holds for each work lambda
    // here.
    auto work = [this]() -> QCoro::Task<bool> {
        // The notifier can be disposed of while a dialog is open. After an await, self is tested
        // before this, state() or ref() is used again.
        QPointer<RulesNotifier> self(this);
        // Written out before the dialog opens, so the file holds the list as it was when the
        // export began.
        const QByteArray bytes = rule_json::write(state().rules);
        const auto dialogs = ref().read(platform::fileDialogsProvider);
        platform::SaveFileRequest request;
        request.suggestedName = QStringLiteral("route_rules.json");
        request.allowedExtensions = QStringList{QStringLiteral("json")};
        const auto path = co_await dialogs->saveFile(std::move(request));
        if (!self || !path)
            co_return false;
        export_files::write(export_files::withExtension(*path, QStringLiteral(".json")), bytes, false);
        co_return true;
    };
    return reported(std::move(work), QStringLiteral("error exporting route rules to json file"), rulesFileSaved,
                    rulesFileNotSaved);
}

QCoro::Task<bool> RulesNotifier::exportJsonToClipboard() {
    auto work = [this]() -> QCoro::Task<bool> {
        QPointer<RulesNotifier> self(this);
        const QString link = rule_json::shareLink(state().rules);
        const auto clipboard = ref().read(platform::clipboardProvider);
        bool refused = false;
        try {
            co_await clipboard->setText(link);
        } catch (const platform::ClipboardRefusedError&) {
            // Only noted here, because co_await is not allowed inside a catch block. Other
            // exceptions leave the work and reach reported().
            refused = true;
        }
        if (!self)
            co_return false;
        // A refusal gets its own toast with the reason and then counts as not done.
        if (refused)
            co_await reported_task::toast(this, reported_task::Toast::info, rulesTooLargeToCopy);
        co_return !refused;
    };
    return reported(std::move(work), QStringLiteral("error exporting route rules to clipboard"), rulesCopied,
                    rulesNotCopied);
}

QCoro::Task<bool> RulesNotifier::importRulesFromJsonFile() {
    auto work = [this]() -> QCoro::Task<bool> {
        QPointer<RulesNotifier> self(this);
        const auto dialogs = ref().read(platform::fileDialogsProvider);
        platform::OpenFileRequest request;
        request.allowedExtensions = QStringList{QStringLiteral("json")};
        const QStringList paths = co_await dialogs->openFiles(std::move(request));
        // Stops without a change when the notifier is gone, nothing was chosen or the path is no
        // regular file. Only the first chosen path is used.
        if (!self || paths.isEmpty() || !QFileInfo(paths.constFirst()).isFile())
            co_return false;
        auto reading = rulesInFile(paths.constFirst());
        // The whole file is parsed before replaceAll() runs, so a bad file throws here and leaves
        // the present list as it was.
        const QList<config::Rule> rules = co_await reading;
        if (!self)
            co_return false;
        replaceAll(rules);
        co_return true;
    };
    return reported(std::move(work), QStringLiteral("error importing route rules from json file"), rulesImported,
                    rulesNotImported);
}

QCoro::Task<bool> RulesNotifier::importRulesFromClipboard() {
    auto work = [this]() -> QCoro::Task<bool> {
        QPointer<RulesNotifier> self(this);
        const auto clipboard = ref().read(platform::clipboardProvider);
        const auto text = co_await clipboard->text();
        if (!self || !text)
            co_return false;
        // Clipboard text without a routeRule parameter ends the import with false; a parameter
        // whose payload is damaged throws later, in the reader.
        const auto payload = rule_json::payloadOfLink(*text);
        if (!payload)
            co_return false;
        auto reading = rulesInPayload(*payload);
        const QList<config::Rule> rules = co_await reading;
        if (!self)
            co_return false;
        replaceAll(rules);
        co_return true;
    };
    return reported(std::move(work), QStringLiteral("error importing route rules from clipboard"), rulesImported,
                    rulesNotImported);
}

QCoro::Task<bool> RulesNotifier::importRulesFromDeepLink(QString payload) {
    auto work = [this, payload]() -> QCoro::Task<bool> {
        QPointer<RulesNotifier> self(this);
        // A link can arrive before the texts are loaded, and the question below needs them, so
        // this waits instead of taking what is there.
        auto loading = ref().readFuture(translationsProvider);
        const auto texts = co_await loading;
        if (!self)
            co_return false;
        const auto& warning = texts->dialogs().confirmation().importRouteRuleByDeepLinkWarning();
        auto asking = ref().notifier(dialogNotifierProvider).showConfirmation(warning.title(), warning.message());
        // The answer is awaited first and self is tested after it, since the notifier may vanish
        // while the question is open. The payload is decoded only after a yes.
        if (!co_await asking || !self)
            co_return false;
        auto reading = rulesInPayload(payload);
        const QList<config::Rule> rules = co_await reading;
        if (!self)
            co_return false;
        replaceAll(rules);
        co_return true;
    };
    return reported(std::move(work), QStringLiteral("error importing route rules from deep link"), rulesImported,
                    rulesNotImported);
}

// Asks nothing and does not go through reported(): a payload that cannot be read throws to the
// caller, and the list stays as it was.
QCoro::Task<bool> RulesNotifier::importRules(QString payload) {
    QPointer<RulesNotifier> self(this);
    auto reading = rulesInPayload(std::move(payload));
    const QList<config::Rule> rules = co_await reading;
    if (!self)
        co_return false;
    replaceAll(rules);
    // replaceAll() has just remembered the former list, so undo can be offered without the id
    // comparison that reported() makes.
    co_await reported_task::toast(this, reported_task::Toast::success, rulesImported,
                                  [this](const Translations& t) { return undoAction(t); });
    co_return true;
}
