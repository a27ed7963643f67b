#pragma once

#include "features/proxy/model/speed_test_direction.h"

#include <QList>
#include <QString>

#include <optional>

// The speed-test dialog's choices and what they add up to; recomputed on every change.
struct SpeedTestPlan {
    int shownCount = 0;
    std::optional<int> chosenCount; // none: the shown/chosen choice is not offered
    bool offerLimit = false;
    SpeedTestDirection direction = SpeedTestDirection::upload;
    qint64 size = 1; // MB per proxy and direction
    SpeedTestTarget target = SpeedTestTarget::shown;
    qint64 limit = 20; // 0: all

    int count() const;
    // The limit when offered, at least 1 and below the count; otherwise 0 (all).
    qint64 effectiveLimit() const;
    qint64 tested() const;
    // MB in all: doubled for both directions.
    qint64 totalMb() const;
    // From 500 MB the summary warns.
    bool large() const { return totalMb() >= 500; }
    // "≈ 2.4 GB" above 1023 MB, else "≈ 1000 MB".
    QString amountText() const;
    // 1, 5, 10, 50 and the stored size when it is another value, ascending.
    QList<qint64> sizeChoices() const;
    // 5, 10, 20, 50 and the stored limit when above 0 and another value, those below the count, ascending; the
    // "All" choice (0) is not among them.
    QList<qint64> limitChoices() const;
    // The limit section shows when the limit is offered and more than one proxy counts.
    bool showsLimit() const { return offerLimit && count() > 1; }
};
