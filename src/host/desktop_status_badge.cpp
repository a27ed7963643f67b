/*
 * Paints a status dot onto the application's window icon, starting from a kept unmarked icon each
 * time so that dots do not pile up. setStatus brings the work to the GUI thread, where update
 * picks the colour, renders the base icon at its widest size and installs the marked picture.
 * update and setBaseIcon share the unmarked icon through one static value.
 */
#include "desktop_status_badge.h"

#include <QGuiApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <optional>

namespace host::DesktopStatusBadge {

namespace {

constexpr int fallbackSide = 128;

// An empty optional means "not captured yet". A captured null icon is a value of its own and is
// not looked up again.
std::optional<QIcon>& cleanIcon() {
    static std::optional<QIcon> icon;
    return icon;
}

// The capture has to come before the first marked icon is installed, since windowIcon() would
// return the marked one from then on.
QIcon baseIcon() {
    auto& clean = cleanIcon();
    if (!clean)
        clean = QGuiApplication::windowIcon();
    return *clean;
}

void update(const QString& status) {
    const QIcon base = baseIcon();
    if (status != u"ok" && status != u"error") {
        QGuiApplication::setWindowIcon(base);
        return;
    }
    const QColor color = status == u"ok" ? okColor : errorColor;
    QImage picture;
    if (!base.isNull()) {
        const QList<QSize> sizes = base.availableSizes();
        // An icon that lists no sizes is rendered at 128 × 128, as max_element would have nothing
        // to point at.
        const QSize side = sizes.isEmpty() ? QSize(fallbackSide, fallbackSide)
                                           : *std::max_element(sizes.begin(), sizes.end(), [](QSize a, QSize b) {
                                                 return a.width() < b.width();
                                             });
        picture = base.pixmap(side).toImage();
    }
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(iconWithMark(picture, color))));
}

} // namespace

MarkGeometry markGeometry(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    const double d = 0.28 * std::min(w, h);
    const double m = 0.25 * d;
    const QRectF ring(w - d - m, h - m - d, d, d);
    const double inset = 0.12 * d;
    return {ring, ring.adjusted(inset, inset, -inset, -inset)};
}

QImage iconWithMark(const QImage& icon, const QColor& color) {
    const QSize size = icon.width() > 0 && icon.height() > 0 ? icon.size() : QSize(fallbackSide, fallbackSide);
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!icon.isNull())
        painter.drawImage(QRect(QPoint(), size), icon);
    const MarkGeometry mark = markGeometry(QSizeF(size));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The white disc goes first; the smaller coloured one covers its middle and leaves the rim
    // visible.
    painter.drawEllipse(mark.ring);
    painter.setBrush(color);
    painter.drawEllipse(mark.fill);
    return result;
}

void setStatus(const QString& status) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        update(status);
        return;
    }
    // The lambda holds its own copy of status, as it runs later, when the GUI thread's event loop
    // reaches it.
    QMetaObject::invokeMethod(app, [status] { update(status); }, Qt::QueuedConnection);
}

void setBaseIcon(const QIcon& icon) {
    // Shows the new icon unmarked, even if a mark was set; the next setStatus call draws on it.
    cleanIcon() = icon;
    QGuiApplication::setWindowIcon(icon);
}

} // namespace host::DesktopStatusBadge
