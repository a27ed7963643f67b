/*
 * Rewrites stored preferences from older keys and words to the current ones, one class per
 * version. The steps read raw keys through store() and change them through set() and remove(),
 * which turn a refusal into an exception, so a step stops at its first refused change.
 * PreferencesMigration runs them in version order on a copy in memory and records the version
 * after each one. A step may run again from the same starting values when a key it could not read
 * has been left out.
 */
#include "preferences_migration_steps.h"

#include "core/utils/proxy_secret.h"

namespace {

// The lookups trim and lower-case the stored text first, so the words here must stay lower-case: "
// Auto4 " is found as "auto4".
const QStringList& warpScanWords() {
    static const QStringList words{"auto", "auto4", "auto6", "default", "random"};
    return words;
}

} // namespace

// The answer is awaited in a statement of its own: g++ 12 leaks the frame when co_await sits in the condition.
QCoro::Task<void> PreferencesMigrationStep::set(QString key, StoredValue value) {
    // The key is passed without a move because the exception below still needs it.
    const bool stored = co_await store_->set(key, std::move(value));
    if (!stored)
        throw PreferenceWriteRefused(key);
}

QCoro::Task<void> PreferencesMigrationStep::remove(QString key) {
    const bool removed = co_await store_->remove(key);
    if (!removed)
        throw PreferenceWriteRefused(key);
}

// A current word comes back unchanged, so converting twice gives the same result. "tun" becomes
// "vpn"; any other text, an empty one included, falls back to "system-proxy".
QString PreferencesVersion1Migration::serviceMode(const QString& old) {
    static const QStringList current{"proxy", "system-proxy", "vpn", "router"};
    if (current.contains(old))
        return old;
    if (old == QLatin1String("tun"))
        return QStringLiteral("vpn");
    return QStringLiteral("system-proxy");
}

// The current modes have none for IPv6 alone, so "only" and "ipv6_only" both weaken to
// "prefer_ipv6". Text that matches nothing ends as "ipv4_only".
QString PreferencesVersion1Migration::ipv6Mode(const QString& old) {
    static const QStringList current{"ipv4_only", "prefer_ipv4", "prefer_ipv6"};
    if (current.contains(old))
        return old;
    if (old == QLatin1String("enable"))
        return QStringLiteral("prefer_ipv4");
    if (old == QLatin1String("prefer") || old == QLatin1String("only") || old == QLatin1String("ipv6_only"))
        return QStringLiteral("prefer_ipv6");
    return QStringLiteral("ipv4_only");
}

QString PreferencesVersion1Migration::domainStrategy(const QString& old) {
    static const QStringList current{"ipv4_only", "prefer_ipv4", "ipv6_only"};
    if (current.contains(old))
        return old;
    if (old == QLatin1String("preferIpv6"))
        return QStringLiteral("prefer_ipv6");
    if (old == QLatin1String("preferIpv4"))
        return QStringLiteral("prefer_ipv4");
    if (old == QLatin1String("ipv4Only"))
        return QStringLiteral("ipv4_only");
    // Unlike ipv6Mode, this keeps a strict IPv6 choice: "ipv6Only" becomes "ipv6_only", not
    // "prefer_ipv6".
    if (old == QLatin1String("ipv6Only"))
        return QStringLiteral("ipv6_only");
    return QString(); // "auto" and anything unknown: automatic
}

QCoro::Task<void> PreferencesVersion1Migration::migrate() {
    // A key that is absent stays absent, here and in the blocks below, so its default goes on
    // applying.
    if (const auto old = store().getAs<QString>(QStringLiteral("service-mode"))) {
        const auto next = serviceMode(*old);
        log().fine(QStringLiteral("changing service-mode from [") + *old + QStringLiteral("] to [") + next +
                   QLatin1Char(']'));
        co_await set(QStringLiteral("service-mode"), next);
    }
    if (const auto old = store().getAs<QString>(QStringLiteral("ipv6-mode"))) {
        const auto next = ipv6Mode(*old);
        log().fine(QStringLiteral("changing ipv6-mode from [") + *old + QStringLiteral("] to [") + next +
                   QLatin1Char(']'));
        co_await set(QStringLiteral("ipv6-mode"), next);
    }
    co_await renameDomainStrategy(QStringLiteral("remote-domain-dns-strategy"),
                                  QStringLiteral("remote-dns-domain-strategy"));
    co_await renameDomainStrategy(QStringLiteral("direct-domain-dns-strategy"),
                                  QStringLiteral("direct-dns-domain-strategy"));
    if (const auto port = store().getAs<qint64>(QStringLiteral("localDns-port"))) {
        log().fine(QStringLiteral("changing [localDns-port] to [direct-port]"));
        // The number is carried over without a range check and replaces a direct-port that is
        // already stored.
        co_await set(QStringLiteral("direct-port"), *port);
        co_await remove(QStringLiteral("localDns-port"));
    }
    // These keys have no successor. They are removed without a look at whether they exist, so the
    // store has to answer true for an absent key or the step fails.
    for (const auto* obsolete : {"execute-config-as-is", "enable-tun", "set-system-proxy", "cron_profiles_update"})
        co_await remove(QString::fromLatin1(obsolete));
}

QCoro::Task<void> PreferencesVersion1Migration::renameDomainStrategy(QString oldKey, QString newKey) {
    const auto old = store().getAs<QString>(oldKey);
    if (!old)
        co_return;
    const auto next = domainStrategy(*old);
    log().fine(QStringLiteral("changing [") + oldKey + QStringLiteral("] = [") + *old + QStringLiteral("] to [") +
               newKey + QStringLiteral("] = [") + next + QLatin1Char(']'));
    // An automatic strategy is written as well, so the new key exists after every rename. For
    // example, "preferIpv4" under remote-domain-dns-strategy ends as "prefer_ipv4" under
    // remote-dns-domain-strategy.
    co_await set(newKey, next);
    co_await remove(oldKey);
}

QCoro::Task<void> PreferencesVersion2Migration::migrate() {
    const auto mode = store().getAs<QString>(QStringLiteral("per_app_proxy_mode"));
    if (!mode)
        co_return;
    // "off" was a mode and is now the absence of the switch: the mode key goes and
    // per_app_proxy_enabled is not written.
    if (*mode == QLatin1String("off")) {
        log().fine(QStringLiteral("removing [per_app_proxy_mode] = [off]"));
        co_await remove(QStringLiteral("per_app_proxy_mode"));
    } else {
        log().fine(QStringLiteral("setting [per_app_proxy_enabled] for [per_app_proxy_mode] = [") + *mode +
                   QLatin1Char(']'));
        // Any text other than "off" counts as on, and the mode itself stays under its old key.
        co_await set(QStringLiteral("per_app_proxy_enabled"), true);
    }
}

QCoro::Task<void> PreferencesVersion3Migration::migrate() {
    const QString cleanIpKey = QStringLiteral("unblocker-warp-clean-ip");
    // An endpoint kind that is already stored wins over the clean address, whatever its value, so
    // this step does not overwrite it.
    if (const auto endpoint = store().get(QStringLiteral("unblocker-warp-endpoint"))) {
        // A run cut short after storing "scan" finishes by removing the scan word.
        if (*endpoint == StoredValue(QStringLiteral("scan"))) {
            const auto left = store().get(cleanIpKey);
            // A value that is not text gives a null pointer here and is left in place.
            const auto* leftText = left ? std::get_if<QString>(&*left) : nullptr;
            if (leftText && warpScanWords().contains(leftText->trimmed().toLower()))
                co_await remove(cleanIpKey);
        }
        co_return;
    }
    // An absent address and a blank one are treated alike: no endpoint kind is written.
    const auto cleanIp = store().getAs<QString>(cleanIpKey).value_or(QString()).trimmed();
    if (cleanIp.isEmpty())
        co_return;
    if (warpScanWords().contains(cleanIp.toLower())) {
        log().fine(QStringLiteral("unblocker WARP clean ip [") + cleanIp + QStringLiteral("] was a scan"));
        // The kind is stored before the scan word goes. In the reverse order, a run cut short in
        // between would lose the choice, as the next one would find neither key.
        co_await set(QStringLiteral("unblocker-warp-endpoint"), QStringLiteral("scan"));
        co_await remove(cleanIpKey);
    } else {
        log().fine(QStringLiteral("unblocker WARP clean ip [") + cleanIp + QStringLiteral("] is its custom endpoint"));
        // The address stays under its own key, since the custom kind still needs it. Trimming
        // served the comparison only; the stored text is not rewritten.
        co_await set(QStringLiteral("unblocker-warp-endpoint"), QStringLiteral("custom"));
    }
}

QCoro::Task<void> PreferencesVersion4Migration::migrate() {
    const auto password = store().getAs<QString>(QStringLiteral("lan_sharing_password"));
    // An empty password counts as none. One that is already set is kept, so running the step again
    // does not change it.
    if (password && !password->isEmpty())
        co_return;
    log().fine(QStringLiteral("making the proxy secret"));
    co_await set(QStringLiteral("lan_sharing_password"), generateProxySecret());
}

QCoro::Task<void> PreferencesVersion5Migration::migrate() {
    // Removed without a check for its presence, as with the obsolete keys of step 1.
    co_await remove(QStringLiteral("use-xray-core-when-possible"));
}
