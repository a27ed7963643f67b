/*
 * Decides from the text of one environment variable whether two optional features are on, and
 * publishes each answer through a provider. The television answer is computed once and kept for
 * the process, while the free-profiles answer is computed whenever its notifier is built.
 */
#include "features/profile/notifier/feature_gates.h"

#include <QStringList>
#include <QtGlobal>

namespace feature_gates {

bool opens(const QString& setting, Gate gate) {
    // Words are compared whole and with their case, after trimming: " television , x" opens the
    // television gate, while "Television" or an unset variable opens neither.
    const QString name = gate == Gate::television ? QStringLiteral("television") : QStringLiteral("free-profiles");
    for (const QString& word : setting.split(QLatin1Char(','))) {
        const QString trimmed = word.trimmed();
        if (trimmed == QStringLiteral("1") || trimmed == name)
            return true;
    }
    return false;
}

bool forcedOn(Gate gate) {
    return opens(qEnvironmentVariable(developerVariable.toLatin1().constData()), gate);
}

} // namespace feature_gates

QCoro::Task<bool> isAndroidTelevision() {
    // The answer never changes during a run; a desktop is never a television.
    static const bool television = feature_gates::forcedOn(feature_gates::Gate::television);
    co_return television;
}

const platform::FutureProvider<bool> isAndroidTvProvider{
    "isAndroidTvProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref) -> QCoro::Task<bool> { co_return co_await isAndroidTelevision(); }};

const platform::NotifierProvider<FreeSwitchNotifier> freeSwitchNotifierProvider{"freeSwitchNotifierProvider",
                                                                                platform::Lifetime::autoDispose()};
