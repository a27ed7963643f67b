#include "features/proxy/widget/outbound_info_widget.h"

#include "async/detached.h"
#include "core/localization/locale_preferences.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "features/proxy/model/insecure_reason.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/proxy_tile_look.h"
#include "features/proxy/notifier/proxies_overview_notifier.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <tuple>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* infoGlyphLabel(Glyph glyph, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(AppIcons::icon(glyph, color).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// A box in a colour role, with its text in the matching colour.
void fillInfoBox(QFrame* frame, const QColor& background, const QColor& foreground) {
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, foreground);
    frame->setPalette(palette);
}

// One measurement: icon and label above the value; a tap starts its test, a long press chooses the test size.
class MeasurementTile : public QWidget {
public:
    struct Look {
        Glyph glyph = Glyph::speed;
        QString label;
        std::optional<QString> value;
        QString unit;
        QColor color;
        bool failed = false;
        bool cached = false;
        bool testing = false;
        QString hint;
    };

    MeasurementTile(Look look, std::function<void()> tap, std::function<void()> hold, QWidget* parent)
        : QWidget(parent)
        , look_(std::move(look))
        , tap_(std::move(tap))
        , hold_(std::move(hold)) {
        setMinimumHeight(76);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(look_.label + u' ' + look_.value.value_or(look_.hint));
        press_.setSingleShot(true);
        press_.setInterval(500);
        connect(&press_, &QTimer::timeout, this, [this] {
            held_ = true;
            if (hold_)
                hold_();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme scheme = currentScheme(palette());
        const bool hasValue = look_.value.has_value();
        const QColor accent = look_.failed ? scheme.error : !hasValue ? scheme.primary : look_.color;
        const bool faded = look_.cached && hasValue;
        const double strength = faded || (!hasValue && !look_.failed) ? 0.06 : 0.12;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(blended(accent, strength, scheme.surfaceContainerHigh));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
        if (hasFocus()) {
            painter.setPen(QPen(scheme.primary, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 15, 15);
        }
        const QRectF inner = QRectF(rect()).adjusted(6, 12, -6, -12);
        // Icon and label.
        QFont small = font();
        small.setPixelSize(12);
        const QFontMetricsF metrics(small);
        const double labelWidth = std::min(metrics.horizontalAdvance(look_.label), inner.width() - 19);
        const double top = inner.top();
        const double left = inner.center().x() - (15 + 4 + labelWidth) / 2;
        painter.setOpacity(faded ? 0.45 : 1);
        QPixmap icon = AppIcons::pixmap(look_.glyph, QSize(15, 15) * devicePixelRatioF(), accent);
        icon.setDevicePixelRatio(devicePixelRatioF());
        painter.drawPixmap(QPointF(left, top + 1), icon);
        painter.setOpacity(1);
        painter.setFont(small);
        painter.setPen(scheme.onSurfaceVariant);
        painter.drawText(QRectF(left + 19, top, labelWidth, 17), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(look_.label, Qt::ElideRight, labelWidth));
        // The body in its 30 px slot.
        const QRectF body(inner.left(), top + 21, inner.width(), 30);
        if (look_.testing) {
            painter.setPen(QPen(scheme.primary, 2.4, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawArc(QRectF(body.center().x() - 11, body.center().y() - 11, 22, 22), 90 * 16, 270 * 16);
            return;
        }
        if (!hasValue) {
            if (look_.failed) {
                QPixmap cross = AppIcons::pixmap(Glyph::close, QSize(24, 24) * devicePixelRatioF(), scheme.error);
                cross.setDevicePixelRatio(devicePixelRatioF());
                painter.drawPixmap(body.center() - QPointF(12, 12), cross);
                return;
            }
            painter.setPen(scheme.primary);
            painter.drawText(body, Qt::AlignCenter, look_.hint);
            return;
        }
        QFont big = font();
        big.setPixelSize(20);
        big.setBold(true);
        const QFontMetricsF bigMetrics(big);
        const QString unit = u' ' + look_.unit;
        const double width = bigMetrics.horizontalAdvance(*look_.value) + metrics.horizontalAdvance(unit);
        double x = body.center().x() - width / 2;
        painter.setOpacity(faded ? 0.45 : 1);
        painter.setFont(big);
        painter.setPen(accent);
        painter.drawText(QRectF(x, body.top(), bigMetrics.horizontalAdvance(*look_.value) + 1, body.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, *look_.value);
        x += bigMetrics.horizontalAdvance(*look_.value);
        painter.setFont(small);
        painter.setPen(scheme.onSurfaceVariant);
        painter.drawText(QRectF(x, body.top() + 3, metrics.horizontalAdvance(unit) + 1, body.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, unit);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        held_ = false;
        press_.start();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !press_.isActive())
            return;
        press_.stop();
        if (!held_ && rect().contains(event->position().toPoint()))
            runTap();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            runTap();
        else if (event->key() == Qt::Key_Menu && hold_)
            hold_();
        else
            QWidget::keyPressEvent(event);
    }

private:
    void runTap() {
        if (!look_.testing && tap_)
            tap_();
    }

    Look look_;
    std::function<void()> tap_;
    std::function<void()> hold_;
    QTimer press_;
    bool held_ = false;
};

QCoro::Task<void> chooseTestSize(platform::ProviderContainer& container) {
    const auto texts = dialog_support::textsOf(container);
    const qint64 stored = container.read(ConfigOptions::uploadTestSize);
    QHash<QString, QString> labels;
    for (const qint64 size : {1, 5, 10, 50})
        labels.insert(QString::number(size), texts->pages().settings().general().megabytes(size));
    auto asking = container.notifier(dialogNotifierProvider)
                      .showSettingRadio<qint64>(texts->pages().settings().general().uploadTestSize(), {1, 5, 10, 50},
                                                stored, 1, labels,
                                                [](const qint64& size) { return QString::number(size); });
    const auto chosen = co_await asking;
    if (chosen)
        co_await container.notifier(ConfigOptions::uploadTestSize).update(*chosen);
}

} // namespace

bool interfaceIsPersian(platform::ProviderContainer& container) {
    return container.read(localePreferencesProvider) == AppLocale::fa;
}

InsecureProxyNote::InsecureProxyNote(const kcore::OutboundInfo& info, bool boxed, bool persian, QWidget* parent)
    : QFrame(parent) {
    setObjectName(u"insecureNote"_s);
    if (persian)
        setLayoutDirection(Qt::RightToLeft);
    const ColorScheme scheme = currentScheme(palette());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(boxed ? 12 : 0, boxed ? 12 : 0, boxed ? 12 : 0, boxed ? 12 : 0);
    layout->setSpacing(8);
    if (boxed) {
        fillInfoBox(this, scheme.errorContainer, scheme.onErrorContainer);
        auto* row = new QHBoxLayout;
        row->addWidget(infoGlyphLabel(Glyph::lockOpen, 18, scheme.onErrorContainer, this));
        auto* title = new QLabel(insecure_texts::title(persian), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        row->addWidget(title, 1);
        layout->addLayout(row);
    }
    auto* reason = new QLabel(insecure_texts::reason(QString::fromStdString(info.insecure_reason()), persian), this);
    reason->setObjectName(u"insecureReason"_s);
    reason->setWordWrap(true);
    layout->addWidget(reason);
    auto* advice = new QLabel(insecure_texts::advice(persian), this);
    advice->setWordWrap(true);
    if (!boxed)
        advice->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(advice);
}

InsecureProxyNoteDialog::InsecureProxyNoteDialog(const kcore::OutboundInfo& info, platform::ProviderContainer& container,
                                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"insecureProxyNote"_s);
    const bool persian = interfaceIsPersian(container);
    DialogFrame frame(this, insecure_texts::title(persian), Glyph::lockOpen);
    frame.addBody(new InsecureProxyNote(info, false, persian), true);
    auto* close = frame.addButton(dialog_support::textsOf(container)->common().close(), material::Kind::text, u"close"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

OutboundInfoWidget::OutboundInfoWidget(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , outer_(new QVBoxLayout(this)) {
    setObjectName(u"outboundInfo"_s);
    outer_->setContentsMargins(0, 0, 0, 0);
}

void OutboundInfoWidget::setOutbound(const kcore::OutboundInfo& info) {
    const std::string key = info.SerializeAsString();
    if (key == shownKey_)
        return;
    shownKey_ = key;
    // Rebuilt whole: the details change rarely (a test result), and only one dialog shows them.
    delete content_;
    content_ = new QWidget(this);
    outer_->addWidget(content_);
    auto* layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    QWidget* const parentWidget = content_;
    const auto texts = dialog_support::textsOf(container_);
    const auto& t = texts->dialogs().proxyInfo();
    const ColorScheme scheme = currentScheme(palette());
    const bool dark = scheme.brightness == Brightness::dark;

    if (!info.error().empty()) {
        auto* box = new QFrame(parentWidget);
        box->setObjectName(u"failureReason"_s);
        fillInfoBox(box, scheme.errorContainer, scheme.onErrorContainer);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(12, 8, 8, 12);
        auto* row = new QHBoxLayout;
        row->addWidget(infoGlyphLabel(Glyph::errorOutline, 18, scheme.onErrorContainer, box));
        auto* title = new QLabel(t.error(), box);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        row->addWidget(title, 1);
        auto* copy = material::iconButton(Glyph::contentCopy, texts->common().addToClipboard(), box);
        copy->setObjectName(u"copyError"_s);
        const QString error = QString::fromStdString(info.error());
        connect(copy, &QToolButton::clicked, this, [this, error] { dialog_support::copyText(container_, error, true); });
        row->addWidget(copy);
        column->addLayout(row);
        auto* text = new QLabel(error, box);
        text->setObjectName(u"errorText"_s);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setLayoutDirection(Qt::LeftToRight);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        column->addWidget(text);
        layout_->addWidget(box);
    }
    if (!info.insecure_reason().empty())
        layout_->addWidget(new InsecureProxyNote(info, true, interfaceIsPersian(container_), parentWidget));

    QList<std::tuple<Glyph, QString, QString>> rows;
    const auto& ip = info.ipinfo();
    if (!ip.ip().empty())
        rows.append({Glyph::router, t.ip(), QString::fromStdString(ip.ip())});
    if (!ip.country_code().empty())
        rows.append({Glyph::flag, t.country(), QString::fromStdString(ip.country_code())});
    if (!ip.org().empty())
        rows.append({Glyph::hub, t.organization(), QString::fromStdString(ip.org())});
    if (!info.host().empty()) {
        QString server = QString::fromStdString(info.host());
        if (info.port() != 0)
            server += u':' + QString::number(info.port());
        rows.append({Glyph::dns, t.server(), server});
    }
    if (info.tag() != info.tag_display())
        rows.append({Glyph::label, t.fullTag(), QString::fromStdString(info.tag())});
    if (!rows.isEmpty()) {
        auto* box = new QFrame(parentWidget);
        box->setObjectName(u"infoRows"_s);
        material::setKind(box, material::Kind::outlinedCard);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(12, 4, 12, 4);
        column->setSpacing(0);
        for (int i = 0; i < rows.size(); ++i) {
            if (i > 0) {
                auto* divider = new QFrame(box);
                divider->setFrameShape(QFrame::HLine);
                divider->setForegroundRole(QPalette::Mid);
                column->addWidget(divider);
            }
            const auto& [glyph, label, value] = rows[i];
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 8, 0, 8);
            row->addWidget(infoGlyphLabel(glyph, 18, scheme.primary, box));
            auto* name = new QLabel(label, box);
            name->setForegroundRole(QPalette::PlaceholderText);
            row->addWidget(name);
            auto* shown = new QLabel(value, box);
            shown->setObjectName(u"value_"_s + label);
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
            shown->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            shown->setWordWrap(true);
            row->addWidget(shown, 1);
            column->addLayout(row);
        }
        layout_->addWidget(box);
    }

    auto* heading = new QLabel(t.speed(), parentWidget);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout_->addWidget(heading);

    const QString tag = QString::fromStdString(info.tag());
    auto& container = container_;
    // The notifier is looked up at the tap: the page may have let it go since.
    const auto overview = [&container]() -> ProxiesOverviewNotifier& {
        return container.notifier(proxiesOverviewNotifierProvider);
    };
    auto* speeds = new QHBoxLayout;
    speeds->setSpacing(8);
    // Ping: a remembered sortDelay stands in while the outbound is untested.
    const bool pingCached = info.url_test_delay() == 0 && info.sort_delay() >= 1;
    const qint64 ping = pingCached ? info.sort_delay() : info.url_test_delay();
    MeasurementTile::Look pingLook{Glyph::timer, t.ping(), std::nullopt, u"ms"_s, delayColor(ping, dark),
                             ping >= 65000 && !pingCached, pingCached, false, t.tapToTest()};
    if (isValidDelay(ping))
        pingLook.value = QString::number(ping);
    auto* pingTile = new MeasurementTile(pingLook, [overview, tag] { platform::startDetached(overview().urlTest(tag)); }, {},
                                   parentWidget);
    pingTile->setObjectName(u"pingTile"_s);
    speeds->addWidget(pingTile);
    const auto speedLook = [&](bool upload) {
        const qint64 speed = upload ? info.upload_speed() : info.download_speed();
        MeasurementTile::Look look{upload ? Glyph::arrowUpward : Glyph::arrowDownward,
                             upload ? t.upload() : t.download(),
                             std::nullopt,
                             u"Mbps"_s,
                             uploadSpeedColor(speed, dark),
                             speed < 0,
                             upload ? info.upload_speed_cached() : info.download_speed_cached(),
                             upload ? info.upload_testing() : info.download_testing(),
                             info.is_group() ? u"—"_s : t.tapToTest()};
        if (speed > 0)
            look.value = formatMbps(speed);
        return look;
    };
    const auto chooseSize = [&container] { platform::startDetached(chooseTestSize(container)); };
    std::function<void()> uploadTap;
    std::function<void()> downloadTap;
    if (!info.is_group()) {
        uploadTap = [overview, tag] { platform::startDetached(overview().uploadTest(tag)); };
        downloadTap = [overview, tag] { platform::startDetached(overview().downloadTest(tag)); };
    }
    auto* uploadTile = new MeasurementTile(speedLook(true), uploadTap, chooseSize, parentWidget);
    uploadTile->setObjectName(u"uploadTile"_s);
    speeds->addWidget(uploadTile);
    auto* downloadTile = new MeasurementTile(speedLook(false), downloadTap, chooseSize, parentWidget);
    downloadTile->setObjectName(u"downloadTile"_s);
    speeds->addWidget(downloadTile);
    layout_->addLayout(speeds);
}
