#include "core/utils/ip_mask.h"

#include <QStringList>

QString obscureIp(const QString& address) {
    if (address.contains(u'.')) {
        const QStringList parts = address.split(u'.');
        return parts.first() % QStringLiteral(".*.*.") % parts.last();
    }
    if (address.contains(u':')) {
        QStringList parts = address.split(u':');
        // An empty group stays empty, which keeps "::" visible.
        for (qsizetype i = 1; i < parts.size(); ++i)
            parts[i] = QString(parts[i].size(), u'*');
        return parts.join(u':');
    }
    return QStringLiteral("*.*.*.*");
}
