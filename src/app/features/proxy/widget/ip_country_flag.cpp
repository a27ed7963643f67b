/*
 * Draws two small widgets: a country flag clipped to rounded corners and an organisation's badge.
 * A country code goes to flagAsset, which settles on an SVG path, then to picture, which renders
 * that path into QPixmapCache, then to paintEvent, which clips and places the result. The code and
 * organisation change through setCountry, which also schedules the repaint. Both widgets draw the
 * badge with OrganisationFlag::paintBadge, so it looks the same in either.
 */
#include "features/proxy/widget/ip_country_flag.h"

#include "features/proxy/model/organisations.h"
#include "features/proxy/model/regions.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

IPCountryFlag::IPCountryFlag(QString countryCode, double size, double radius, double margin,
                             std::optional<QString> organisation, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , radius_(radius)
    , margin_(margin) {
    // An empty code without an organisation equals the fields' initial state, so setCountry
    // returns early and the widget starts with the placeholder.
    setCountry(countryCode, std::move(organisation));
}

namespace {
// Debian's iso-flags-svg: one square picture per ISO 3166-1 code, named by the lower-case code.
constexpr auto systemFlags = "/usr/share/iso-flags-svg/country-squared/";
} // namespace

QString IPCountryFlag::placeholderAsset() {
    return QStringLiteral(":/assets/images/flags/placeholder.svg");
}

// Tries the app's resources, then the system set, then the placeholder, so the result is never an
// empty path. The system set takes two-letter codes only; a longer name with a dash can only match
// an app resource.
QString IPCountryFlag::flagAsset(const QString& countryCode) {
    const QString code = countryCode.toLower();
    // Only letters and dashes name a picture: nothing else reaches the file system.
    if (code.isEmpty() || code.size() > 16 ||
        !std::ranges::all_of(code, [](QChar c) { return (c >= u'a' && c <= u'z') || c == u'-'; }))
        return placeholderAsset();
    const QString asset = QStringLiteral(":/assets/images/flags/%1.svg").arg(code == u"ir" ? QStringLiteral("ir-shir") : code);
    if (QFile::exists(asset))
        return asset;
    const QString system = QLatin1String(systemFlags) + code + QStringLiteral(".svg");
    // Only the ISO codes the app names: the set also holds pictures for other, user-assigned codes.
    return code.size() == 2 && countryName(code.toUpper()) && QFile::exists(system) ? system : placeholderAsset();
}

QPixmap IPCountryFlag::picture(const QString& countryCode, int side, qreal dpr) {
    const QString asset = flagAsset(countryCode);
    // The key holds the resolved path, so all codes that end at the placeholder share one entry
    // per size. The pixel ratio goes in as a whole number of 64ths: 1.25 becomes 80.
    const QString key = QStringLiteral("flag:%1/%2@%3").arg(asset).arg(side).arg(qRound(dpr * 64));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(asset);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The flag keeps its proportions, centred and cut to the square.
    const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(1, 1) : QSizeF(renderer.defaultSize());
    // The larger ratio makes the picture cover the square. A 640x480 flag on side 48 gets
    // max(0.075, 0.1) = 0.1, is drawn 64x48 and starts at x = -8, losing 8 on each side.
    const double scale = std::max(side / natural.width(), side / natural.height());
    const QSizeF drawn = natural * scale;
    renderer.render(&painter, QRectF((side - drawn.width()) / 2, (side - drawn.height()) / 2, drawn.width(),
                                     drawn.height()));
    // Painting has to end before the pixmap is shared with the cache.
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void IPCountryFlag::setCountry(const QString& countryCode, std::optional<QString> organisation) {
    if (countryCode == code_ && organisation == organisation_)
        return;
    code_ = countryCode;
    organisation_ = std::move(organisation);
    update();
}

QSize IPCountryFlag::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ + 2 * margin_));
    return QSize(side, side);
}

void IPCountryFlag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin is taken from the shorter side and size_ is the upper limit: a 60x44 widget with
    // margin 2 and size 40 gets a square of 40 at (10, 2).
    const double side = std::min<double>(std::min(width(), height()) - 2 * margin_, size_);
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    const qreal dpr = devicePixelRatioF();
    if (code_.isEmpty()) {
        const int whole = std::max(1, int(std::ceil(side)));
        painter.drawPixmap(square, picture(QString(), whole, dpr), QRectF(QPointF(0, 0), QSizeF(whole, whole) * dpr));
        return;
    }
    // The flag is 8 smaller than its square, clipped to the corner radius.
    const QRectF picture = square.adjusted(4, 4, -4, -4);
    QPainterPath clip;
    // Half the width is the largest useful radius and gives a full circle: a picture 32 wide with
    // radius 100 uses 16.
    const double corner = std::min(radius_, picture.width() / 2);
    clip.addRoundedRect(picture, corner, corner);
    painter.save();
    painter.setClipPath(clip);
    const int whole = std::max(1, int(std::ceil(picture.width())));
    // The local rectangle hides the static method's name, hence the qualified call. The target is
    // in logical pixels and the source in device pixels: 32 at ratio 2 reads 64x64.
    painter.drawPixmap(picture, IPCountryFlag::picture(code_, whole, dpr), QRectF(QPointF(0, 0), QSizeF(whole, whole) * dpr));
    painter.restore();
    // Drawn after restore(), so the flag's clip does not cut the badge. A square of 40 gets a
    // badge of 16 in its bottom right corner.
    if (organisation_) {
        if (const auto org = organisationOf(*organisation_)) {
            const double badge = side / 2.5;
            OrganisationFlag::paintBadge(painter,
                                         QRectF(square.right() - badge, square.bottom() - badge, badge, badge),
                                         QColor::fromRgba(org->brandColor), QChar(org->glyph));
        }
    }
}

OrganisationFlag::OrganisationFlag(const QString& organisation, double size, QWidget* parent)
    : QWidget(parent)
    , organisation_(organisation)
    , size_(size)
    , shown_(organisationOf(organisation).has_value()) {
    // An unknown organisation takes no room in a layout. The lookup behind shown_ happens once, as
    // does the fixed size.
    setFixedSize(shown_ ? sizeHint() : QSize(0, 0));
}

QSize OrganisationFlag::sizeHint() const {
    const int side = shown_ ? static_cast<int>(std::ceil(size_)) : 0;
    return QSize(side, side);
}

void OrganisationFlag::paintBadge(QPainter& painter, const QRectF& box, const QColor& color, QChar glyph) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(box);
    QFont font = painter.font();
    font.setBold(true);
    // The glyph scales with the disc but stays at 6 pixels or more: a box of 16 gives 8, a box of
    // 10 would give 3 and is raised to 6.
    font.setPixelSize(std::max(6, static_cast<int>((box.width() - 6) * 0.8)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, QString(glyph));
    painter.restore();
}

void OrganisationFlag::paintEvent(QPaintEvent*) {
    const auto org = organisationOf(organisation_);
    if (!org)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBadge(painter, QRectF(0, 0, size_, size_), QColor::fromRgba(org->brandColor), QChar(org->glyph));
}
