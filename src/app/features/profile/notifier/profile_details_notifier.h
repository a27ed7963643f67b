#pragma once

#include "async/first_settled.h"
#include "core/logger/logger.h"
#include "features/profile/model/profile_entity.h"
#include "features/profile/model/user_override.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <variant>

// The part of a profile's configuration the details page edits: its proxies as JSON, or the raw text when it is
// not JSON.
struct ProfileDetailsConfig {
    ProfileDetailsConfig() = default;
    ProfileDetailsConfig(bool isJson, QString text, std::shared_ptr<const nlohmann::ordered_json> document = {})
        : isJson(isJson)
        , text(std::move(text))
        , document(std::move(document)) {}

    bool isJson = false;
    QString text;
    // The text as read, when it was read with it: the editor starts from it instead of reading the text again on
    // the GUI thread. Not part of the value (the text is).
    std::shared_ptr<const nlohmann::ordered_json> document;

    bool operator==(const ProfileDetailsConfig& other) const { return isJson == other.isJson && text == other.text; }
    QString toString() const;
};

// The outbounds (without the ones the core makes itself: groups, dns, block, direct and bypass) and the
// endpoints of a configuration, written as `{"outbounds": [...],"endpoints":[...] }`; text that is not such a JSON
// object comes back unchanged with isJson false.
ProfileDetailsConfig editableConfig(const QString& text);

struct ProfileDetailsState {
    platform::AsyncValue<std::monostate> loadingState = platform::AsyncValue<std::monostate>::data({});
    ProfileEntity profile;
    platform::AsyncValue<ProfileDetailsConfig> config = platform::AsyncValue<ProfileDetailsConfig>::loading();
    bool isDetailsChanged = false;

    bool operator==(const ProfileDetailsState&) const = default;
    QString toString() const;
};

// The details page's state for one profile: the record with the user's pending override, the editable
// configuration, and saving both. Nothing is stored before save().
class ProfileDetailsNotifier : public platform::AsyncNotifier<ProfileDetailsState>, private AppLogger {
public:
    explicit ProfileDetailsNotifier(QString id);

    QCoro::Task<ProfileDetailsState> build(platform::Ref ref) override;

    void setContent(QString content);
    void setUserOverride(UserOverride userOverride);
    // True once stored. When only the override changed the stored content is kept as it is.
    QCoro::Task<bool> save();

    const QString& id() const { return id_; }
    bool isContentEdited() const { return contentEdited_; }

private:
    using ConfigSlot = platform::detail::FirstSettled<platform::Unit>;
    QCoro::Task<void> loadConfig(std::shared_ptr<bool> disposed, std::shared_ptr<ConfigSlot> settled);
    QCoro::Task<std::optional<bool>> doAsync(std::function<QCoro::Task<bool>()> action);
    QCoro::Task<bool> saveSteps();

    QString id_;
    std::shared_ptr<bool> disposed_;
    std::shared_ptr<ConfigSlot> configSettled_;
    // Whether the configuration text was edited; a save without it leaves the stored content alone.
    bool contentEdited_ = false;
    // True while build() starts the configuration's preparation.
    bool building_ = false;
};

extern const platform::Family<platform::AsyncNotifierProvider<ProfileDetailsNotifier>, QString>
    profileDetailsNotifierProvider;
