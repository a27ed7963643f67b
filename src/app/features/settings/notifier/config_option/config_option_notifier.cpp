#include "features/settings/notifier/config_option/config_option_notifier.h"

#include "async/delay.h"
#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/notification/reported_task.h"
#include "core/utils/clock_provider.h"
#include "core/utils/export_files.h"
#include "core/utils/json_reading_async.h"
#include "features/connection/data/connection_repository.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "features/settings/notifier/config_option/option_import_forms.h"
#include "gen/translations.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

#include <stdexcept>

namespace {

// An options file holds at most this much; the import refuses anything larger.
constexpr qsizetype kMaxImportBytes = 16 * 1024 * 1024;

// The import's outcome when the text is JSON but not an object of options.
class NotAnOptionsObject : public std::runtime_error {
public:
    NotAnOptionsObject() : std::runtime_error("the options are not a JSON object") {}
};

// The re-apply's outcome when the connection did not go off in time.
class DisconnectTimeout : public std::runtime_error {
public:
    explicit DisconnectTimeout(const std::string& message) : std::runtime_error(message) {}
};

// Hours:minutes:seconds.microseconds, as in 0:00:15.000000.
QString durationText(std::chrono::microseconds duration) {
    const qint64 us = duration.count();
    const qint64 seconds = us / 1'000'000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(us % 1'000'000, 6, 10, QLatin1Char('0'));
}

// The options an import's text holds, in their stored forms; throws when the text is not a JSON object. Plain values
// only: a large text is read on the thread pool.
OrderedJson importedOptions(const QString& text) {
    auto document = readJsonDocument(text.toUtf8(), {.maxBytes = kMaxImportBytes});
    if (!document)
        throw std::runtime_error(document.error().toStdString());
    if (!document->is_object())
        throw NotAnOptionsObject();
    return toStoredForms(std::move(*document));
}

QString importSuccess(const Translations& t) {
    return t.common().msg().import_().success();
}

QString importFailure(const Translations& t) {
    return t.common().msg().import_().failure();
}

// The import's toast: it says so when sharing on the local network got a new secret.
reported_task::ToastText importedText(std::shared_ptr<const bool> newSharingSecret) {
    return [newSharingSecret](const Translations& t) {
        return *newSharingSecret ? t.common().msg().import_().newSharingSecret() : importSuccess(t);
    };
}

const char* const kSharingKey = "allow-connection-from-lan";
const char* const kSharingSecretKey = "lan-sharing-password";

// Whether the document sets this top-level key to a blank text.
bool isBlankText(const OrderedJson& options, const char* key) {
    const auto found = options.find(key);
    return found != options.end() && found->is_string() &&
           QString::fromStdString(found->get<std::string>()).trimmed().isEmpty();
}

} // namespace

QCoro::Task<bool> ConfigOptionNotifier::build(platform::Ref ref) {
    pending_.reset();
    clock_ = ref.read(clockProvider);
    serviceRunning_ = ref.watch(serviceRunningProvider);
    if (serviceRunning_)
        resumeOnModeChange_ = false;
    ref.listen(
        ConfigOptions::singboxConfigOptions,
        [this](const std::optional<SingboxConfigOption>& previous, const SingboxConfigOption& next) {
            onOptions(previous, next);
        },
        {.fireImmediately = true});
    co_return false;
}

void ConfigOptionNotifier::onOptions(const std::optional<SingboxConfigOption>& previous,
                                     const SingboxConfigOption& next) {
    // The first call after a build never acts.
    if (!previous || next == *previous)
        return;
    if (serviceRunning_) {
        consider(next);
        return;
    }
    const bool modeChanged = next.enableTun != previous->enableTun || next.setSystemProxy != previous->setSystemProxy ||
                             next.routerMode != previous->routerMode;
    if (resumeOnModeChange_ && modeChanged) {
        resumeOnModeChange_ = false;
        platform::startDetached(resume());
    }
}

void ConfigOptionNotifier::consider(const SingboxConfigOption& next) {
    auto last = ref().read(connectionRepositoryProvider)->lastAppliedOptions();
    if (last && next == *last)
        return;
    const QDateTime now = clock_->now();
    if (lastAccepted_ && lastAccepted_->msecsTo(now) <= quietPeriod.count()) {
        // Too close to the last accepted change: the latest options go once things are quiet.
        pending_ = clock_->schedule(quietPeriod, [this] { applyLatest(); });
        return;
    }
    pending_.reset();
    lastAccepted_ = now;
    platform::startDetached(apply(next, std::move(last)));
}

void ConfigOptionNotifier::applyLatest() {
    if (!serviceRunning_)
        return;
    consider(ref().read(ConfigOptions::singboxConfigOptions));
}

QCoro::Task<void> ConfigOptionNotifier::apply(SingboxConfigOption next, std::optional<SingboxConfigOption> last) {
    QPointer<ConfigOptionNotifier> self(this);
    std::optional<platform::Error> failure;
    try {
        co_await reapply(std::move(next), std::move(last));
    } catch (...) {
        failure = platform::Error::current();
    }
    // The connection shows its own failures; what is left (no active profile to read, say) ends here.
    if (failure && self)
        loggy().warning(QStringLiteral("error re-applying the options"), failure, failure->stackTrace);
}

QCoro::Task<void> ConfigOptionNotifier::reapply(SingboxConfigOption next, std::optional<SingboxConfigOption> last) {
    QPointer<ConfigOptionNotifier> self(this);
    if (last && last->enableTun == next.enableTun && last->routerMode == next.routerMode) {
        auto profile = co_await ref().readFuture(activeProfileProvider);
        if (!self)
            co_return;
        loggy().debug(QStringLiteral("options changed"));
        co_await ref().notifier(connectionNotifierProvider).reconnect(std::move(profile));
        co_return;
    }
    loggy().debug(QStringLiteral("tun or router mode changed, reconnecting"));
    co_await ref().notifier(connectionNotifierProvider).toggleConnection();
    if (!self)
        co_return;
    const bool off = co_await untilDisconnected();
    if (!self)
        co_return;
    if (!off) {
        // Toggling now could as well turn the connection off as on: leave it as it is and say so.
        const QString message = QStringLiteral("the core did not report disconnected within ") +
                                durationText(disconnectLimit) + QStringLiteral("; not connecting again");
        loggy().warning(message);
        setState(State::error(platform::Error::of(DisconnectTimeout(message.toStdString()))));
        co_return;
    }
    // Off (disconnected or failed): the toggle connects.
    co_await ref().notifier(connectionNotifierProvider).toggleConnection();
    if (!self)
        co_return;
    resumeOnModeChange_ = !ref().read(serviceRunningProvider);
    setState(State::data(false));
}

QCoro::Task<void> ConfigOptionNotifier::resume() {
    loggy().info(QStringLiteral("service mode changed after a mode switch left the connection off, connecting"));
    co_await ref().notifier(connectionNotifierProvider).toggleConnection();
}

QCoro::Task<bool> ConfigOptionNotifier::untilDisconnected() {
    QPointer<ConfigOptionNotifier> self(this);
    platform::Clock* clock = clock_;
    const QDateTime deadline = clock->now().addMSecs(std::chrono::milliseconds(disconnectLimit).count());
    while (clock->now() < deadline) {
        const auto state = ref().read(connectionNotifierProvider);
        if (state.hasError())
            co_return true;
        if (const ConnectionStatus* status = state.valueOrNull(); status && status->is<Disconnected>())
            co_return true;
        co_await platform::delay(*clock, disconnectPoll);
        if (!self)
            co_return false;
    }
    co_return false;
}

QCoro::Task<void> ConfigOptionNotifier::resetOption() {
    QPointer<ConfigOptionNotifier> self(this);
    for (const auto& [key, option] : ConfigOptions::preferences()) {
        co_await option->reset(ref());
        if (!self)
            co_return;
    }
    ref().invalidateSelf();
}

void ConfigOptionNotifier::addOptionsOutsideTheOptionSet(OrderedJson& json) const {
    // The speed-test options, the fragment packets and a hop's WARP tunnel while the hop uses Psiphon are options
    // of the export map the core's option set has no member for. The file carries them at their export keys, in
    // their stored form, so that an import brings them back; readers that do not know them ignore them.
    const platform::Ref current = ref();
    // What an import reads back from the option set's own forms (the service mode from the mode flags) needs no
    // second copy.
    const OrderedJson readBack = toStoredForms(json);
    const auto readable = [&readBack](const QStringList& parts) {
        const OrderedJson* node = &readBack;
        for (const QString& part : parts) {
            if (!node->is_object() || !node->contains(part.toStdString()))
                return false;
            node = &(*node)[part.toStdString()];
        }
        return true;
    };
    for (const auto& [key, option] : ConfigOptions::preferences()) {
        const QStringList parts = key.split(QLatin1Char('.'));
        if (readable(parts))
            continue;
        OrderedJson* holder = &json;
        for (qsizetype i = 0; holder && i + 1 < parts.size(); ++i) {
            const std::string name = parts.at(i).toStdString();
            if (!holder->contains(name))
                (*holder)[name] = OrderedJson::object();
            OrderedJson& member = (*holder)[name];
            holder = member.is_object() ? &member : nullptr;
        }
        if (holder && !holder->contains(parts.constLast().toStdString()))
            (*holder)[parts.constLast().toStdString()] = option->rawValue(current);
    }
}

std::optional<QString> ConfigOptionNotifier::exportJson(bool excludePrivate) {
    try {
        OrderedJson json = ref().read(ConfigOptions::singboxConfigOptions).toJson();
        addOptionsOutsideTheOptionSet(json);
        if (excludePrivate) {
            for (const auto& key : ConfigOptions::privatePreferencesKeys()) {
                const QStringList parts = key.split(QLatin1Char('.'));
                OrderedJson* holder = &json;
                for (qsizetype i = 0; holder && i + 1 < parts.size(); ++i) {
                    const auto member = holder->find(parts.at(i).toStdString());
                    holder = member != holder->end() && member->is_object() ? &*member : nullptr;
                }
                if (holder)
                    holder->erase(parts.constLast().toStdString());
            }
        }
        return QString::fromStdString(json.dump(2));
    } catch (...) {
        const auto error = platform::Error::current();
        loggy().warning(QStringLiteral("error creating config options json"), error, error.stackTrace);
        return std::nullopt;
    }
}

QCoro::Task<bool> ConfigOptionNotifier::reported(std::function<QCoro::Task<bool>()> work, QString warning,
                                                ToastText success, ToastText failure) {
    return reported_task::run(
        this, std::move(work),
        [this](const QString& message, const platform::Error& error) { loggy().warning(message, error, error.stackTrace); },
        std::move(warning), success, failure);
}

QCoro::Task<bool> ConfigOptionNotifier::exportJsonFile(bool excludePrivate) {
    auto work = [this, excludePrivate]() -> QCoro::Task<bool> {
        QPointer<ConfigOptionNotifier> self(this);
        const auto text = exportJson(excludePrivate);
        if (!text)
            co_return false;
        const QByteArray bytes = text->toUtf8();
        const auto dialogs = ref().read(platform::fileDialogsProvider);
        // Named: g++ 12 mistakes a braced argument of a co_await expression for an array.
        platform::SaveFileRequest request;
        request.suggestedName = fileName;
        request.allowedExtensions = QStringList{QStringLiteral("json")};
        const auto path = co_await dialogs->saveFile(std::move(request));
        if (!self || !path)
            co_return false;
        // An export of all options holds the private keys.
        export_files::write(export_files::withExtension(*path, QStringLiteral(".json")), bytes, true);
        co_return true;
    };
    return reported(
        std::move(work), QStringLiteral("error exporting config options to json file"),
        [](const Translations& t) { return t.common().msg().export_().file().success(); },
        [](const Translations& t) { return t.common().msg().export_().file().failure(); });
}

QCoro::Task<bool> ConfigOptionNotifier::exportJsonClipboard(bool excludePrivate) {
    auto work = [this, excludePrivate]() -> QCoro::Task<bool> {
        QPointer<ConfigOptionNotifier> self(this);
        const auto text = exportJson(excludePrivate);
        if (!text)
            co_return false;
        const auto clipboard = ref().read(platform::clipboardProvider);
        bool refused = false;
        try {
            co_await clipboard->setText(*text);
        } catch (const platform::ClipboardRefusedError&) {
            refused = true;
        }
        if (!self)
            co_return false;
        if (refused)
            co_await toast(Toast::info,
                           [](const Translations& t) { return t.common().msg().export_().clipboard().contentTooLarge(); });
        co_return !refused;
    };
    return reported(
        std::move(work), QStringLiteral("error exporting config options to clipboard"),
        [](const Translations& t) { return t.common().msg().export_().clipboard().success(); },
        [](const Translations& t) { return t.common().msg().export_().clipboard().failure(); });
}

QCoro::Task<bool> ConfigOptionNotifier::importFromJsonFile() {
    auto newSharingSecret = std::make_shared<bool>(false);
    auto work = [this, newSharingSecret]() -> QCoro::Task<bool> {
        QPointer<ConfigOptionNotifier> self(this);
        const auto dialogs = ref().read(platform::fileDialogsProvider);
        platform::OpenFileRequest request;
        request.allowedExtensions = QStringList{QStringLiteral("json")};
        const QStringList paths = co_await dialogs->openFiles(std::move(request));
        if (!self || paths.isEmpty() || !QFileInfo::exists(paths.constFirst()))
            co_return false;
        // Read and parsed on the thread pool: reading a file is I/O whatever its size.
        auto reading = platform::offThread(
            [path = paths.constFirst()] { return importedOptions(export_files::readUtf8(path, kMaxImportBytes)); });
        OrderedJson options = co_await reading;
        if (!self)
            co_return false;
        *newSharingSecret = co_await importOptions(std::move(options));
        co_return true;
    };
    return reported(std::move(work), QStringLiteral("error importing config options from json file"),
                    importedText(newSharingSecret), importFailure);
}

QCoro::Task<bool> ConfigOptionNotifier::importFromClipboard() {
    auto newSharingSecret = std::make_shared<bool>(false);
    auto work = [this, newSharingSecret]() -> QCoro::Task<bool> {
        QPointer<ConfigOptionNotifier> self(this);
        const auto clipboard = ref().read(platform::clipboardProvider);
        const auto text = co_await clipboard->text();
        if (!self || !text)
            co_return false;
        auto reading = readDocumentOffThreadWhenLarge(text->size(), [text = *text] { return importedOptions(text); });
        OrderedJson options = co_await reading;
        if (!self)
            co_return false;
        *newSharingSecret = co_await importOptions(std::move(options));
        co_return true;
    };
    return reported(std::move(work), QStringLiteral("error importing config options from clipboard"),
                    importedText(newSharingSecret), importFailure);
}

QCoro::Task<bool> ConfigOptionNotifier::importOptions(OrderedJson options) {
    QPointer<ConfigOptionNotifier> self(this);
    // Sharing on the local network is set apart, the way its switch sets it: never on while the secret is empty,
    // not even between two options of the file. Sharing that ends off goes off before the secret changes; sharing
    // that ends on keeps a secret (the file's, else the current one, else a new one).
    const auto sharingFound = options.find(kSharingKey);
    const std::optional<bool> importedSharing =
        sharingFound != options.end() && sharingFound->is_boolean() ? std::optional(sharingFound->get<bool>())
                                                                    : std::nullopt;
    if (importedSharing)
        options.erase(kSharingKey);
    const bool sharing = importedSharing.value_or(ref().read(ConfigOptions::allowConnectionFromLan));
    if (!sharing && ref().read(ConfigOptions::allowConnectionFromLan)) {
        co_await setLanSharing(ref(), false);
        if (!self)
            co_return false;
    }
    if (sharing && isBlankText(options, kSharingSecretKey))
        options.erase(kSharingSecretKey);
    for (const auto& [key, option] : ConfigOptions::preferences()) {
        const OrderedJson* value = &options;
        for (const auto& part : key.split(QLatin1Char('.'))) {
            if (!value->is_object() || !value->contains(part.toStdString())) {
                value = nullptr;
                break;
            }
            value = &(*value)[part.toStdString()];
        }
        if (!value || (value->is_null() && !importsNull(key)))
            continue;
        std::optional<platform::Error> failure;
        try {
            co_await option->updateRaw(ref(), *value);
        } catch (...) {
            failure = platform::Error::current();
        }
        if (!self)
            co_return false;
        if (failure)
            loggy().debug(QStringLiteral("error updating [") + key + QStringLiteral("]: ") + failure->message());
    }
    if (!sharing)
        co_return false;
    const bool hadSecret = !ref().read(ConfigOptions::lanSharingPassword).isEmpty();
    co_await setLanSharing(ref(), true);
    co_return self && !hadSecret && !ref().read(ConfigOptions::lanSharingPassword).isEmpty();
}

QCoro::Task<void> ConfigOptionNotifier::toast(Toast kind, ToastText text) {
    return reported_task::toast(this, kind, text);
}

const platform::AsyncNotifierProvider<ConfigOptionNotifier> configOptionNotifierProvider{
    "configOptionNotifierProvider", platform::Lifetime::keepAlive()};
