#pragma once

#include "features/proxy/model/proxies_sort.h"

#include <QCache>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <memory>

class Translations;
namespace kcore {
class OutboundInfo;
}

// Paints one proxy row (ProxyTile): flag slot, name, protocol label with the insecure badge and the connecting
// status, the delay area and the speed chip. It reads the outbound from ProxyListModel::OutboundRole, the group's
// choice from SelectedRole and, where a model offers them, PingingRole and PinnedRole. Flags are rendered once per
// country and size; painting a row allocates no picture.
class ProxyTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Optional roles a model may answer; missing ones read as false.
    enum Role { PingingRole = Qt::UserRole + 20, PinnedRole };

    explicit ProxyTileDelegate(QObject* parent = nullptr);

    void setTranslations(std::shared_ptr<const Translations> translations);
    void setPingStyle(ProxyPingStyle style) { pingStyle_ = style; }
    ProxyPingStyle pingStyle() const { return pingStyle_; }
    // false: the delay area and the speed chip take no taps (the keep-tags dialog's rows).
    void setTestable(bool testable) { testable_ = testable; }
    bool testable() const { return testable_; }
    void setShowDelay(bool show) { showDelay_ = show; }
    // Quiet rows hold still (keep-top picking).
    void setQuiet(bool quiet) { quiet_ = quiet; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The part of a tile under a point of its cell.
    enum class Part { none, row, delay, chip, badge };
    Part partAt(const QRect& cell, const QPoint& point, const kcore::OutboundInfo& info, bool rightToLeft) const;

private:
    void paintFlag(QPainter& painter, const QRectF& box, const kcore::OutboundInfo& info, const QColor& onSurface,
                   const QColor& primary, qreal dpr) const;
    void paintPing(QPainter& painter, const QRectF& box, const kcore::OutboundInfo& info, bool pinging,
                   const struct ProxyRowPalette& colors) const;
    void paintChip(QPainter& painter, const QRectF& box, const kcore::OutboundInfo& info,
                   const struct ProxyRowPalette& colors, bool dark) const;
    void paintLogo(QPainter& painter, const QRectF& box, const QColor& color, int lit, bool loading) const;
    void paintGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color) const;
    QRectF badgeRect(const QRectF& subtitle, bool rightToLeft) const;
    const QPixmap& flagPixmap(const QString& code, int side, qreal dpr) const;

    std::shared_ptr<const Translations> translations_;
    ProxyPingStyle pingStyle_ = ProxyPingStyle::number;
    bool testable_ = true;
    bool showDelay_ = true;
    bool quiet_ = false;
    QFont iconFont_;
    double badgeWidth_ = 84;
    mutable QHash<QString, QPixmap> flags_;
};
