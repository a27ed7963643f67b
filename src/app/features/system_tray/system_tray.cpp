/*
 * Builds the text by which two tray menus are compared, and provides a tray that does nothing as
 * the default.
 */
#include "features/system_tray/system_tray.h"

#include <QStringList>

// An enabled entry with key "quit", label "Quit" and no check state gives
// "normal|quit|Quit|null|false". An unset check state is written as null to keep it apart from
// false, and an empty menu gives an empty string.
QString menuSignature(const QList<TrayMenuItem>& items) {
    QStringList parts;
    parts.reserve(items.size());
    for (const TrayMenuItem& item : items) {
        const QString kind = item.kind == TrayMenuItem::Kind::separator ? QStringLiteral("separator")
                                                                        : QStringLiteral("normal");
        const QString checked = item.checked ? (*item.checked ? QStringLiteral("true") : QStringLiteral("false"))
                                             : QStringLiteral("null");
        parts << QStringList{kind, item.key, item.label, checked,
                             item.disabled ? QStringLiteral("true") : QStringLiteral("false")}
                     .join(QLatin1Char('|'));
    }
    return parts.join(QLatin1Char(';'));
}

const platform::Provider<std::shared_ptr<SystemTray>> systemTrayProvider{
    "systemTrayProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<SystemTray> { return std::make_shared<NoSystemTray>(); }};
