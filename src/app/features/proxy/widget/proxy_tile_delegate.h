#pragma once

#include "features/proxy/model/proxies_sort.h"
#include "features/proxy/model/proxy_tile_look.h"
#include "features/proxy/widget/proxy_tile_animator.h"

#include <QCache>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class Translations;
namespace kcore {
class OutboundInfo;
}

// Paints one proxy row (ProxyTile): flag slot, name, protocol label with the insecure badge and the connecting
// status, the delay area and the speed chip. It reads the outbound from ProxyListModel::OutboundRole, the group's
// choice from SelectedRole and, where a model offers them, PingingRole and PinnedRole. Flags are rendered once per
// country and size. A still tile (nothing of it moves now) is painted once into a picture kept by everything that
// decides its look (the outbound's encoding, the row's marks, the state, size, palette and font), so a tile scrolled
// back into view or repainted unchanged is one copy of that picture.
class ProxyTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Optional roles a model may answer; missing ones read as false. NoDelayRole: this row's delay area is empty.
    // WaitEndedRole: an untested row whose wait for a delay ran out (ProxyListModel).
    enum Role {
        PingingRole = Qt::UserRole + 20,
        PinnedRole = Qt::UserRole + 21,
        NoDelayRole = Qt::UserRole + 22,
        WaitEndedRole = Qt::UserRole + 23
    };

    explicit ProxyTileDelegate(QObject* parent = nullptr);

    void setTranslations(std::shared_ptr<const Translations> translations);
    void setPingStyle(ProxyPingStyle style) { pingStyle_ = style; }
    ProxyPingStyle pingStyle() const { return pingStyle_; }
    // false: the delay area and the speed chip take no taps (the keep-tags dialog's rows).
    void setTestable(bool testable) { testable_ = testable; }
    bool testable() const { return testable_; }
    void setShowDelay(bool show) { showDelay_ = show; }
    // Quiet rows hold still (keep-top picking).
    void setQuiet(bool quiet);
    // Where the moving looks take their frames from; without one every row shows its still picture.
    void setAnimator(ProxyTileAnimator* animator) { animator_ = animator; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Hints of the parts under the pointer: the pin badge, a resting row's delay area, the speed chip's gestures.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    QString hintAt(const QRect& cell, const QPoint& point, const kcore::OutboundInfo& info, bool pinned,
                   bool rightToLeft) const;

    // The part of a tile under a point of its cell.
    enum class Part { none, row, delay, chip, badge, scanner };
    Part partAt(const QRect& cell, const QPoint& point, const kcore::OutboundInfo& info, bool rightToLeft) const;
    // The scanner endpoint of a protocol label shows or hides on a tap of its icon; it starts hidden.
    void toggleReveal(const QString& tag);
    bool revealed(const QString& tag) const { return revealed_.contains(tag); }

private:
    using RowFrame = ProxyTileAnimator::RowFrame;
    // Up to this many KiB of tile pictures are kept (about three screens of tiles at twice the pixel density).
    static constexpr int kTilePictureKiB = 48 * 1024;

    void paintTile(QPainter& painter, const QStyleOptionViewItem& option, const kcore::OutboundInfo& info,
                   bool selected, bool pinging, bool pinned, const RowFrame& frame) const;
    // Whether nothing of the tile moves in this frame.
    bool still(const RowFrame& frame, const kcore::OutboundInfo& info, bool pinging) const;
    quint64 tileKey(const QStyleOptionViewItem& option, const kcore::OutboundInfo& info, bool selected, bool pinging,
                    bool pinned, qreal dpr) const;
    void paintFlagSlot(QPainter& painter, const QRectF& box, const kcore::OutboundInfo& info,
                       const struct ProxyRowPalette& colors, const RowFrame& frame, qreal dpr) const;
    void paintFlag(QPainter& painter, const QRectF& box, FlagLook look, const std::string& code, bool waits,
                   const struct ProxyRowPalette& colors, std::optional<double> loop, qreal dpr) const;
    void paintDelayArea(QPainter& painter, const QRectF& box, const PingLook& look,
                        const struct ProxyRowPalette& colors, const RowFrame& frame) const;
    void paintPing(QPainter& painter, const QRectF& box, const PingLook& look, const struct ProxyRowPalette& colors,
                   std::optional<double> loop, double scale) const;
    void paintChip(QPainter& painter, const QRectF& box, const kcore::OutboundInfo& info,
                   const struct ProxyRowPalette& colors, bool dark, std::optional<double> spin) const;
    void paintLogo(QPainter& painter, const QRectF& box, const QColor& color, int lit, bool loading,
                   std::optional<double> loop) const;
    void paintBadge(QPainter& painter, const QRectF& box, const QColor& color, const QColor& ring, char16_t glyph,
                    std::optional<double> spin) const;
    void paintGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color) const;
    void paintGlyphTurned(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color,
                          double degrees) const;
    // The logo in one colour at 13 px, made once per colour and scale.
    const QPixmap& tintedLogo(const QColor& color, int side, qreal dpr) const;
    QRectF badgeRect(const QRectF& subtitle, bool rightToLeft) const;
    // The scanner endpoint's toggle in the subtitle line; empty when the type carries none.
    QRectF scannerIconRect(const QRectF& subtitle, const kcore::OutboundInfo& info, bool rightToLeft) const;
    static QFont subtitleFont();
    // The fonts of a tile's texts, made from the view's font once rather than copied and resized for every tile.
    struct TileFonts {
        QFont base;
        QFont title;
        QFont badge;
        QFont subtitle;
    };
    const TileFonts& tileFonts(const QFont& base) const;
    const QPixmap& flagPixmap(const std::string& code, int side, qreal dpr) const;

    std::shared_ptr<const Translations> translations_;
    ProxyPingStyle pingStyle_ = ProxyPingStyle::number;
    bool testable_ = true;
    bool showDelay_ = true;
    // showDelay_ for the row being painted (a model may empty single rows' delay areas).
    mutable bool rowShowsDelay_ = true;
    mutable bool rowWaitEnded_ = false;
    bool quiet_ = false;
    ProxyTileAnimator* animator_ = nullptr;
    QFont iconFont_;
    double badgeWidth_ = 84;
    // By country code, side and pixel ratio; the key is built in a kept buffer.
    mutable std::unordered_map<std::string, QPixmap> flags_;
    mutable std::string flagKey_;
    mutable QHash<quint64, QPixmap> logos_;
    QSet<QString> revealed_;
    mutable QCache<quint64, QPixmap> tiles_;
    mutable QFont tileFont_;
    mutable std::optional<TileFonts> tileFonts_;
    mutable std::string encoding_;
};
