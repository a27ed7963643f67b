/*
 * Keeps the editing state of one profile: build looks the profile up, loadConfig adds the editable
 * configuration later, the setters record edits and save stores them. A change copies the current
 * state, alters the copy and publishes it. The notifier can be gone or rebuilt when a coroutine
 * resumes, so a QPointer is checked before the notifier is used again, and loadConfig also checks
 * the flag of the build that started it. save goes through doAsync, which marks the state as
 * loading meanwhile, and waits for a configuration still being prepared.
 */
#include "features/profile/notifier/profile_details_notifier.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/model/error_presenter.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/utils/json_reading_async.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/editor/json_text.h"
#include "gen/translations.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Picks the outbounds that editableConfig leaves out, by type first and then by tag:
// {"type":"dns"} matches by its type, {"type":"x","tag":"direct"} by its tag. The caller must have
// checked that "type" exists, since indexing a const JSON object with a missing key is undefined.
bool isGenerated(const nlohmann::ordered_json& outbound) {
    static const std::array<const char*, 4> types{"selector", "urltest", "dns", "block"};
    static const std::array<const char*, 3> tags{"direct", "bypass", "direct-fragment"};
    const auto& type = outbound["type"];
    for (const char* generated : types)
        if (type == generated)
            return true;
    if (const auto tag = outbound.find("tag"); tag != outbound.end())
        for (const char* generated : tags)
            if (*tag == generated)
                return true;
    return false;
}

} // namespace

// Gives the length of the text and not the text, so a configuration's content stays out of
// whatever prints the state.
QString ProfileDetailsConfig::toString() const {
    return u"ProfileDetailsConfig(isJson: %1, text: %2 characters)"_s.arg(isJson ? u"true"_s : u"false"_s)
        .arg(text.size());
}

QString ProfileDetailsState::toString() const {
    return u"ProfileDetailsState(loading: %1, profile: %2, config: %3, isDetailsChanged: %4)"_s
        .arg(loadingState.isLoading() ? u"true"_s : u"false"_s, profile.id(),
             config.hasValue() ? config.valueOrNull()->toString() : (config.hasError() ? u"error"_s : u"loading"_s),
             isDetailsChanged ? u"true"_s : u"false"_s);
}

// Reduces a configuration to its outbounds and endpoints, as text and as a parsed document.
// {"outbounds":[{"type":"x"},{"type":"dns"}],"log":{}} keeps the first outbound, gets an empty
// endpoints list and loses "log". Text that is not a JSON object comes back unchanged with isJson
// false.
ProfileDetailsConfig editableConfig(const QString& text) {
    using Json = nlohmann::ordered_json;
    const auto parsed = json_editor::parseBounded(text);
    if (!parsed || !parsed->is_object())
        return {false, text};
    Json outbounds = Json::array();
    // Outbounds that are missing or not a list count as an empty list; endpoints of a wrong type,
    // below, make the whole text come back unchanged instead.
    if (const auto list = parsed->find("outbounds"); list != parsed->end() && list->is_array()) {
        for (const Json& outbound : *list)
            if (outbound.is_object() && outbound.contains("type") && !outbound["type"].is_null() &&
                !isGenerated(outbound))
                outbounds.push_back(outbound);
    }
    Json endpoints = Json::array();
    if (const auto list = parsed->find("endpoints"); list != parsed->end() && !list->is_null()) {
        if (!list->is_array())
            return {false, text};
        endpoints = *list;
    }
    const auto compact = [](const Json& value) {
        // The indent of -1 keeps the value on one line, and the replace handler substitutes
        // invalid UTF-8 where the default one would throw.
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    };
    QString editable = u"{\"outbounds\": "_s + compact(outbounds) + u",\"endpoints\":"_s + compact(endpoints) + u" }"_s;
    // Built after the text, because the two arrays are moved from here. The braces make a JSON
    // object since each inner pair begins with a string.
    auto document =
        std::make_shared<const Json>(Json{{"outbounds", std::move(outbounds)}, {"endpoints", std::move(endpoints)}});
    return {true, std::move(editable), std::move(document)};
}

ProfileDetailsNotifier::ProfileDetailsNotifier(QString id)
    : AppLogger(u"ProfileDetailsNotifier"_s)
    , id_(std::move(id)) {}

QCoro::Task<ProfileDetailsState> ProfileDetailsNotifier::build(platform::Ref ref) {
    auto reading = ref.readFuture(profileRepositoryProvider);
    const auto repository = co_await reading;
    auto lookup = repository->getById(id_);
    auto looking = lookup();
    auto found = co_await looking;
    // A failed lookup is thrown as it is, while a lookup that worked but found no profile becomes
    // notFound; either way the build fails.
    if (!found)
        throw found.error();
    if (!*found) {
        loggy().warning(u"profile with id: ["_s + id_ + u"] does not exist"_s);
        throw ProfileFailure::notFound();
    }
    // Each build has its own flag and slot. A loadConfig left over from an earlier build holds the
    // old pair, so it sees itself disposed and cannot settle the new build's slot.
    disposed_ = std::make_shared<bool>(false);
    ref.onDispose([disposed = disposed_] { *disposed = true; });
    configSettled_ = std::make_shared<ConfigSlot>();
    // Edits belong to the state this build replaces, so a save right after it must not treat the
    // content as edited.
    contentEdited_ = false;
    // loadConfig can run up to its first real suspension, or to its end, inside startDetached.
    // This flag tells it that the state it wants to change is not published yet.
    building_ = true;
    platform::startDetached(loadConfig(disposed_, configSettled_));
    building_ = false;
    co_return ProfileDetailsState{.profile = **found};
}

QCoro::Task<void> ProfileDetailsNotifier::loadConfig(std::shared_ptr<bool> disposed,
                                                     std::shared_ptr<ConfigSlot> settled) {
    // Whatever is needed after a wait is copied into the frame first, since the notifier may be
    // gone by then.
    QPointer<ProfileDetailsNotifier> self(this);
    const QString id = id_;
    const platform::Ref handle = ref();
    std::optional<ProfileDetailsConfig> config;
    std::optional<platform::Error> failed;
    try {
        auto reading = handle.readFuture(profileRepositoryProvider);
        const auto repository = co_await reading;
        QString text;
        std::optional<platform::Error> generateError;
        try {
            auto generate = repository->generateConfig(id);
            auto generating = generate();
            auto generated = co_await generating;
            // A reported failure is turned into an exception so that it takes the same path as a
            // thrown one: the stored raw configuration is read instead.
            if (!generated)
                throw std::runtime_error(
                    QString(u"Failed to generate config: "_s + generated.error().toString()).toStdString());
            text = *generated;
        } catch (...) {
            generateError = platform::Error::current();
        }
        // Handled after the catch block because co_await is not allowed inside an exception
        // handler.
        if (generateError) {
            if (self)
                loggy().error(u"Error generating config for profile "_s + id, generateError);
            auto raw = repository->getRawConfig(id);
            auto rawReading = raw();
            const auto read = co_await rawReading;
            // If the raw reading fails as well, an empty text is prepared and the load still ends
            // with a value.
            text = read ? *read : QString();
        }
        // A large configuration is read on the thread pool.
        auto preparing = readDocumentOffThreadWhenLarge(text.size(), [text] { return editableConfig(text); });
        config = co_await preparing;
    } catch (...) {
        failed = platform::Error::current();
    }
    // Offered ahead of the early returns below, so a save waiting in saveSteps is woken even when
    // this result is dropped.
    settled->offer(platform::unit);
    if (*disposed || !self)
        co_return;
    // Prepared while build() still runs (a small configuration is read at once): it is applied once the built
    // state is in place, as a configuration read later is.
    if (building_) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (*disposed || !self)
            co_return;
    }
    auto current = state();
    // Without a settled state, as during a rebuild, there is nothing to add the configuration to
    // and it is dropped.
    if (!current.hasValue() || current.hasError() || current.isLoading())
        co_return;
    ProfileDetailsState next = current.value();
    // Setting config is the last step of the try block, so when it is empty failed is set and can
    // be dereferenced.
    next.config = config ? platform::AsyncValue<ProfileDetailsConfig>::data(std::move(*config))
                         : platform::AsyncValue<ProfileDetailsConfig>::error(*failed);
    setState(platform::AsyncValue<ProfileDetailsState>::data(std::move(next)));
}

void ProfileDetailsNotifier::setContent(QString content) {
    const auto current = state();
    if (current.isLoading() || current.hasError() || !current.hasValue())
        return;
    ProfileDetailsState next = current.value();
    // The new text is not parsed here: isJson is carried over, or is false when no configuration
    // was ready, and the document parsed from the old text is left behind.
    const bool isJson = next.config.hasValue() && !next.config.hasError() && next.config.valueOrNull()->isJson;
    next.config = platform::AsyncValue<ProfileDetailsConfig>::data({isJson, std::move(content)});
    next.isDetailsChanged = true;
    // Both setters mark the details as changed, but this flag alone lets saveSteps replace the
    // stored content.
    contentEdited_ = true;
    setState(platform::AsyncValue<ProfileDetailsState>::data(std::move(next)));
}

void ProfileDetailsNotifier::setUserOverride(UserOverride userOverride) {
    const auto current = state();
    if (current.isLoading() || current.hasError() || !current.hasValue())
        return;
    ProfileDetailsState next = current.value();
    ProfileEntityChanges changes;
    changes.userOverride = Value<std::optional<UserOverride>>(std::in_place, std::move(userOverride));
    next.profile = next.profile.copyWith(changes);
    next.isDetailsChanged = true;
    setState(platform::AsyncValue<ProfileDetailsState>::data(std::move(next)));
}

// Runs an action with the state marked as loading. An empty result means that there was no settled
// state and the action was not started. The action is a by-value parameter, so its captures live
// in this frame until it ends.
QCoro::Task<std::optional<bool>> ProfileDetailsNotifier::doAsync(std::function<QCoro::Task<bool>()> action) {
    const auto current = state();
    if (current.isLoading() || current.hasError() || !current.hasValue())
        co_return std::nullopt;
    QPointer<ProfileDetailsNotifier> self(this);
    ProfileDetailsState taken = current.value();
    ProfileDetailsState busy = taken;
    busy.loadingState = platform::AsyncValue<std::monostate>::loading();
    setState(platform::AsyncValue<ProfileDetailsState>::data(std::move(busy)));
    std::optional<bool> result;
    // Kept until the state has been put back, so an action that throws does not leave the profile
    // marked as loading.
    std::exception_ptr thrown;
    try {
        auto acting = action();
        result = co_await acting;
    } catch (...) {
        thrown = std::current_exception();
    }
    // The state taken before the action comes back, with loading over whatever the action did.
    if (self)
        setState(platform::AsyncValue<ProfileDetailsState>::data(std::move(taken)));
    if (thrown)
        std::rethrow_exception(thrown);
    co_return result;
}

QCoro::Task<bool> ProfileDetailsNotifier::save() {
    const auto current = state();
    // The check of loadingState turns away a second save while one is running; doAsync does not
    // look at it.
    if (current.isLoading() || current.hasError() || !current.hasValue() || current.value().loadingState.isLoading())
        co_return false;
    QPointer<ProfileDetailsNotifier> self(this);
    auto running = doAsync([self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        auto steps = self->saveSteps();
        co_return co_await steps;
    });
    const auto result = co_await running;
    co_return result.value_or(false);
}

QCoro::Task<bool> ProfileDetailsNotifier::saveSteps() {
    QPointer<ProfileDetailsNotifier> self(this);
    const platform::Ref handle = ref();
    auto textsReading = handle.readFuture(translationsProvider);
    const auto texts = co_await textsReading;
    if (!self)
        co_return false;
    // Neither a value nor an error means that loadConfig is still at work. An edited text has a
    // value already, so this wait concerns saves without one.
    if (!state().value().config.hasValue() && !state().value().config.hasError()) {
        // A copy of the pointer, so a rebuild that replaces configSettled_ does not take away the
        // slot being waited on.
        auto settled = configSettled_;
        co_await settled->wait();
        if (!self)
            co_return false;
    }
    // The state published while saving is a copy of the one taken when the save began, with the prepared
    // configuration if it arrived meanwhile.
    const ProfileDetailsState taken = state().value();
    const ProfileEntity profile = taken.profile;
    // Copied before the next wait, like the state itself, so an edit made during the storing does
    // not mix into this save.
    const bool contentEdited = contentEdited_;
    // Points into the local copy above, which lives in this frame for as long as the pointer is
    // used.
    const auto* config = taken.config.valueOrNull();
    auto reading = handle.readFuture(profileRepositoryProvider);
    const auto repository = co_await reading;

    // Only a prepared, non-empty text the user edited replaces the stored content; otherwise the override alone
    // is stored and the profile keeps every section of its file.
    std::optional<ProfileFailure> failure;
    // A text of spaces and line breaks alone is refused here, before the repository is asked to
    // store it.
    if (contentEdited && config && !taken.config.hasError() && config->text.trimmed().isEmpty()) {
        failure = ProfileFailure::invalidConfig(u"the configuration is empty"_s);
    } else if (contentEdited && config && !taken.config.hasError()) {
        auto update = repository->offlineUpdate(profile, config->text);
        auto updating = update();
        const auto done = co_await updating;
        if (!done)
            failure = done.error();
    } else {
        auto update = repository->updateOverride(profile);
        auto updating = update();
        const auto done = co_await updating;
        if (!done)
            failure = done.error();
    }
    // From here on only the handle and local values are used, so the outcome is reported even if
    // the notifier went away during the storing.
    if (!failure) {
        handle.read(inAppNotificationControllerProvider)->showSuccessToast(texts->pages().profiles().msg().update().success());
        co_return true;
    }
    const QString title = texts->pages().profiles().msg().update().failureNamed(profile.name());
    auto alert = handle.notifier(dialogNotifierProvider).showCustomAlertFromErr(ErrorPresenter(*texts).presentError(*failure, title));
    // Awaited before the answer is given, so the state stays marked as loading until the alert's
    // task has ended.
    co_await alert;
    co_return false;
}

// Each id gets a notifier of its own, which keeps the id because build and loadConfig both look
// the profile up by it.
const platform::Family<platform::AsyncNotifierProvider<ProfileDetailsNotifier>, QString> profileDetailsNotifierProvider{
    "profileDetailsNotifierProvider", platform::Lifetime::autoDispose(),
    [](QString id) { return std::make_unique<ProfileDetailsNotifier>(std::move(id)); }};
