#include "features/proxy/keep_top/keep_top_proxies.h"

#include "async/stream.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/data/proxy_repository_provider.h"
#include "features/proxy/model/speed_test_direction.h"
#include "features/proxy/model/upload_test_bytes.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QPointer>

KeepTopProxyActions::KeepTopProxyActions() : AppLogger(QStringLiteral("KeepTopProxyActions")) {}

QCoro::Task<bool> KeepTopProxyActions::urlTestProxies(QStringList tags) {
    QPointer self(this);
    const auto repository = ref().read(proxyRepositoryProvider);
    auto testing = repository->urlTestProxies(std::move(tags))();
    const auto result = co_await testing;
    if (!result && self)
        loggy().warning(QStringLiteral("error testing proxies: ") + result.error().toString());
    co_return bool(result);
}

QCoro::Task<void> KeepTopProxyActions::speedTest(QString tag) {
    QPointer self(this);
    const auto repository = ref().read(proxyRepositoryProvider);
    const qint64 bytes = uploadTestBytes(ref().read(ConfigOptions::uploadTestSize));
    const auto direction = ref().read(ConfigOptions::speedTestDirection);
    bool failed = false;
    if (direction != SpeedTestDirection::upload) {
        auto testing = repository->downloadTest(tag, bytes)();
        const auto result = co_await testing;
        failed = !result;
    }
    if (!failed && direction != SpeedTestDirection::download) {
        auto testing2 = repository->uploadTest(tag, bytes)();
        const auto result = co_await testing2;
        failed = !result;
    }
    if (!failed || !self)
        co_return;
    loggy().warning(QStringLiteral("error testing speed of a proxy"));
    const auto translations = ref().read(translationsProvider);
    if (const auto* tree = translations.valueOrNull(); tree && *tree)
        ref().read(inAppNotificationControllerProvider)->showErrorToast((*tree)->pages().proxies().upload().failed());
}

QCoro::Task<std::optional<SpeedTestTarget>> KeepTopProxyActions::pickSpeedTestTarget(int chosen, int shown) {
    if (chosen < 1)
        co_return SpeedTestTarget::shown;
    if (shown < 1)
        co_return SpeedTestTarget::chosen;
    const auto translations = ref().read(translationsProvider);
    const auto* tree = translations.valueOrNull();
    if (!tree || !*tree)
        co_return std::nullopt;
    const auto& texts = (*tree)->pages().proxies().speedTest();
    const QString shownKey = QStringLiteral("shown");
    const QString chosenKey = QStringLiteral("chosen");
    QHash<QString, QString> labels{{shownKey, texts.shown(shown)}, {chosenKey, texts.chosen(chosen)}};
    auto asking = ref().notifier(dialogNotifierProvider)
                      .showSettingRadio<QString>(texts.title(), {shownKey, chosenKey}, shownKey, shownKey,
                                                 std::move(labels), [](const QString& key) { return key; });
    const auto answer = co_await asking;
    if (!answer)
        co_return std::nullopt;
    co_return *answer == chosenKey ? SpeedTestTarget::chosen : SpeedTestTarget::shown;
}

platform::Stream<std::optional<kcore::OutboundGroup>> watchKeepTopGroup(platform::Ref& ref) {
    using Group = std::optional<kcore::OutboundGroup>;
    if (!ref.watch(serviceRunningProvider)) {
        return platform::Stream<Group>([](platform::Observer<Group> observer) {
            observer.onData(std::nullopt);
            return platform::Subscription();
        });
    }
    auto source = ref.watch(proxyRepositoryProvider)->watchProxies();
    return platform::Stream<Group>([source](platform::Observer<Group> observer) {
        auto held = std::make_shared<platform::Observer<Group>>(std::move(observer));
        return source.listen(
            [held](const platform::Result<Group, ProxyFailure>& event) {
                if (event)
                    held->onData(*event);
            },
            [held](const platform::Error& error) {
                if (held->onError)
                    held->onError(error);
            },
            [held] {
                if (held->onDone)
                    held->onDone();
            });
    });
}
