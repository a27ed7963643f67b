/*
 * Turns the dialog's choices into the numbers and texts it shows. The chain runs one way: count()
 * picks the target's size, effectiveLimit() judges the limit against it, tested() takes the
 * smaller of the two, and totalMb() multiplies by size and direction.
 */
#include "features/proxy/model/speed_test_plan.h"

#include <algorithm>

int SpeedTestPlan::count() const {
    // A chosen target without a chosen count falls back to the shown count.
    return target == SpeedTestTarget::chosen && chosenCount ? *chosenCount : shownCount;
}

qint64 SpeedTestPlan::effectiveLimit() const {
    // A limit of 20 with 50 proxies gives 20; with 20 or fewer it would cut nothing and gives 0.
    return offerLimit && limit >= 1 && limit < count() ? limit : 0;
}

qint64 SpeedTestPlan::tested() const {
    const qint64 limited = effectiveLimit();
    return limited >= 1 ? limited : count();
}

qint64 SpeedTestPlan::totalMb() const {
    const qint64 total = size * tested();
    return direction == SpeedTestDirection::both ? total * 2 : total;
}

QString SpeedTestPlan::amountText() const {
    const qint64 total = totalMb();
    if (total > 1023)
        return QStringLiteral("≈ ") + QString::number(double(total) / 1024, 'f', 1) + QStringLiteral(" GB");
    return QStringLiteral("≈ ") + QString::number(total) + QStringLiteral(" MB");
}

QList<qint64> SpeedTestPlan::sizeChoices() const {
    QList<qint64> sizes{1, 5, 10, 50};
    if (!sizes.contains(size))
        sizes << size;
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

QList<qint64> SpeedTestPlan::limitChoices() const {
    QList<qint64> limits{5, 10, 20, 50};
    if (limit > 0 && !limits.contains(limit))
        limits << limit;
    limits.removeIf([this](qint64 each) { return each >= count(); });
    std::sort(limits.begin(), limits.end());
    return limits;
}
