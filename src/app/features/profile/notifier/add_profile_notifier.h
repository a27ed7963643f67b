#pragma once

#include "async/result.h"
#include "core/http_client/http_cancel_token.h"
#include "core/logger/logger.h"
#include "features/profile/model/profile_failure.h"
#include "features/profile/model/user_override.h"
#include "state/providers.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The attempt of a download that is starting after the previous one failed.
struct AddProfileRetryState {
    ProfileDownloadFailure failure;
    int next = 2;
    int of = 2;

    bool operator==(const AddProfileRetryState&) const = default;
};

// Set by AddProfileNotifier between the start and the end of one add.
class AddProfileRetry : public platform::Notifier<std::optional<AddProfileRetryState>> {
public:
    std::optional<AddProfileRetryState> build(platform::Ref&) override { return std::nullopt; }
    void set(std::optional<AddProfileRetryState> next) { setState(std::move(next)); }
};

extern const platform::NotifierProvider<AddProfileRetry> addProfileRetryProvider;

enum class AddProfilePages { options, manual };

// Which face of the add-profile sheet is shown.
class AddProfilePageNotifier : public platform::Notifier<AddProfilePages> {
public:
    AddProfilePages build(platform::Ref&) override { return AddProfilePages::options; }
    void goManual() { setState(AddProfilePages::manual); }
    void goOptions() { setState(AddProfilePages::options); }
};

extern const platform::NotifierProvider<AddProfilePageNotifier> addProfilePageNotifierProvider;

// The state of the last add: idle (data without a value), running (loading), succeeded (the unit) or failed.
using AddProfileState = platform::AsyncValue<std::optional<platform::Unit>>;

// Every way of adding a profile from the screens ends here: one add at a time, reported by the notifier itself
// (a toast on success, the failure's dialog otherwise; a download cancelled by the user shows nothing).
class AddProfileNotifier : public platform::Notifier<AddProfileState>, private AppLogger {
public:
    // Text above this many characters is refused before it reaches the store (a stray paste of a large file).
    static constexpr qsizetype maxTextLength = 4 * 1024 * 1024;

    AddProfileNotifier();
    ~AddProfileNotifier() override;

    AddProfileState build(platform::Ref& ref) override;

    // A link becomes a remote profile (made active); any other text a local one.
    QCoro::Task<void> addClipboard(QString text);
    QCoro::Task<void> addManual(QString url, UserOverride userOverride);
    QCoro::Task<void> addArchive(QByteArray bytes, QString name);

    // The override an add gives a profile named by the user or its link.
    static UserOverride namedOverride(const QString& name);

private:
    using Body = std::function<QCoro::Task<void>(platform::Ref handle)>;
    QCoro::Task<void> guarded(Body body);
    void transition(AddProfileState next);
    void onRetry(const DownloadRetryNotice& notice);

    std::optional<HttpCancelToken> cancelToken_;
};

extern const platform::NotifierProvider<AddProfileNotifier> addProfileNotifierProvider;
