#include "features/proxy/widget/ip_country_flag.h"

#include "features/proxy/model/organisations.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

IPCountryFlag::IPCountryFlag(QString countryCode, double size, double radius, double margin,
                             std::optional<QString> organisation, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , radius_(radius)
    , margin_(margin) {
    setCountry(countryCode, std::move(organisation));
}

QString IPCountryFlag::flagAsset(const QString& countryCode) {
    const QString code = countryCode.toLower();
    if (code.isEmpty())
        return QStringLiteral(":/assets/images/flags/placeholder.svg");
    const QString asset = QStringLiteral(":/assets/images/flags/%1.svg").arg(code == u"ir" ? QStringLiteral("ir-shir") : code);
    return QFile::exists(asset) ? asset : QStringLiteral(":/assets/images/flags/placeholder.svg");
}

void IPCountryFlag::setCountry(const QString& countryCode, std::optional<QString> organisation) {
    if (countryCode == code_ && organisation == organisation_ && flag_.isValid())
        return;
    code_ = countryCode;
    organisation_ = std::move(organisation);
    flag_.load(flagAsset(code_));
    update();
}

QSize IPCountryFlag::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ + 2 * margin_));
    return QSize(side, side);
}

void IPCountryFlag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min<double>(std::min(width(), height()) - 2 * margin_, size_);
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    if (code_.isEmpty()) {
        flag_.render(&painter, square);
        return;
    }
    // The flag is 8 smaller than its square, clipped to the corner radius.
    const QRectF picture = square.adjusted(4, 4, -4, -4);
    QPainterPath clip;
    const double corner = std::min(radius_, picture.width() / 2);
    clip.addRoundedRect(picture, corner, corner);
    painter.save();
    painter.setClipPath(clip);
    flag_.render(&painter, picture);
    painter.restore();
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
