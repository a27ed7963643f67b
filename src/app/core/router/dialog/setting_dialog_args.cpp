/*
 * Holds the value logic of the settings editors as plain functions without widgets: suggestions
 * for typed text, the list of protocols and the toggling of a ticked value.
 */
#include "core/router/dialog/setting_dialog_args.h"

QStringList inputSuggestions(const QString& typed, const QStringList& possibleValues) {
    QStringList matches;
    const QString needle = typed.toLower();
    for (const QString& value : possibleValues)
        if (value.toLower().contains(needle))
            matches << value;
    // Empty typed text is contained in every value, so a list of two or more comes back whole.
    if (matches.size() >= 2)
        return matches;
    QStringList suggestions{typed};
    // This comparison minds case, unlike the search above: typed "TLS" with the only value "tls"
    // gives "TLS", "tls".
    for (const QString& value : possibleValues)
        if (value != typed)
            suggestions << value;
    return suggestions;
}

const QStringList& sniffedProtocols() {
    static const QStringList protocols{QStringLiteral("tls"),  QStringLiteral("http"), QStringLiteral("quic"),
                                       QStringLiteral("stun"), QStringLiteral("dns"),  QStringLiteral("bittorrent")};
    return protocols;
}

QStringList toggledSelection(QStringList selection, const QString& value) {
    if (selection.contains(value))
        selection.removeAll(value);
    else
        selection << value;
    return selection;
}
