/*
 * Builds the details of one outbound: an error box, a note on why it is insecure, a card of facts
 * and a row of three measurement tiles. Each new message goes through setOutbound, which does
 * nothing when the message is unchanged and otherwise throws away the content widget and builds it
 * again, carrying the tiles over. Tile taps start tests on the overview notifier as detached
 * tasks, and results are shown when setOutbound is called with a newer message. The insecure note
 * is also used alone in a dialog, where it drops its own box and title.
 */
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
#include "features/proxy/widget/measurement_tile.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <tuple>
#include <QLabel>
#include <QPushButton>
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
    // A plain QFrame does not paint its Window colour by itself; without the auto fill the box
    // would stay see-through.
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, foreground);
    frame->setPalette(palette);
}

// Runs detached from the tile that opened it, so it works on the container alone, which has to
// outlive the open dialog.
QCoro::Task<void> chooseTestSize(platform::ProviderContainer& container) {
    const auto texts = dialog_support::textsOf(container);
    const qint64 stored = container.read(ConfigOptions::uploadTestSize);
    // The radio list identifies its options by text, so the labels are keyed by the same
    // QString::number form that the last argument produces: size 10 has the key "10".
    QHash<QString, QString> labels;
    for (const qint64 size : {1, 5, 10, 50})
        labels.insert(QString::number(size), texts->pages().settings().general().megabytes(size));
    auto asking = container.notifier(dialogNotifierProvider)
                      .showSettingRadio<qint64>(texts->pages().settings().general().uploadTestSize(), {1, 5, 10, 50},
                                                stored, 1, labels,
                                                [](const qint64& size) { return QString::number(size); });
    const auto chosen = co_await asking;
    // Closing the dialog without a choice yields no value, and the stored size stays as it is.
    if (chosen)
        co_await container.notifier(ConfigOptions::uploadTestSize).update(*chosen);
}

} // namespace

bool interfaceIsPersian(platform::ProviderContainer& container) {
    return container.read(localePreferencesProvider) == AppLocale::fa;
}

// Boxed, the note brings its own colours, padding, icon and title. Unboxed it is only the reason
// and the advice, for a parent that already shows the title.
InsecureProxyNote::InsecureProxyNote(const kcore::OutboundInfo& info, bool boxed, bool persian, QWidget* parent)
    : QFrame(parent) {
    setObjectName(u"insecureNote"_s);
    // Set on the frame itself, so the labels inside inherit the direction.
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
    // In the box the advice keeps the text colour that goes with the error background; the muted
    // role is for the plain form only.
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
    // Unboxed, because the dialog frame already carries the same title and lock icon.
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
    // The serialized message serves as the comparison key, so a change in any field leads to a
    // rebuild and a repeated message costs no widgets.
    const std::string key = info.SerializeAsString();
    if (key == shownKey_)
        return;
    shownKey_ = key;
    // Rebuilt whole: the details change rarely (a test result), and only one dialog shows them. The measurement tiles
    // stay, so that a new result cross-fades in them.
    for (MeasurementTile* tile : {pingTile_.data(), uploadTile_.data(), downloadTile_.data()}) {
        // The tiles are children of content_ and would be destroyed with it, so they move to this
        // widget before the delete below. The pointers are null until the tiles have been built
        // once.
        if (tile)
            tile->setParent(this);
    }
    delete content_;
    content_ = new QWidget(this);
    outer_->addWidget(content_);
    auto* layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    // Widgets made below get content_ as their parent or ancestor, so the next rebuild removes
    // them all with one delete.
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
        // The handler needs its own copy of the text, because the message is only a reference for
        // the length of this call.
        const QString error = QString::fromStdString(info.error());
        connect(copy, &QToolButton::clicked, this, [this, error] { dialog_support::copyText(container_, error, true); });
        row->addWidget(copy);
        column->addLayout(row);
        auto* text = new QLabel(error, box);
        text->setObjectName(u"errorText"_s);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The error text keeps its left to right order even when the interface runs right to left.
        text->setLayoutDirection(Qt::LeftToRight);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        column->addWidget(text);
        layout_->addWidget(box);
    }
    if (!info.insecure_reason().empty())
        layout_->addWidget(new InsecureProxyNote(info, true, interfaceIsPersian(container_), parentWidget));

    // Facts are collected first and laid out afterwards, so that empty fields leave no gap and the
    // dividers can go strictly between rows.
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
        // Port 0 counts as not set and is left out; port 443 is appended to the host as ":443".
        if (info.port() != 0)
            server += u':' + QString::number(info.port());
        rows.append({Glyph::dns, t.server(), server});
    }
    // The full tag is worth a row only when it differs from the display form.
    if (info.tag() != info.tag_display())
        rows.append({Glyph::label, t.fullTag(), shownTag(info.tag())});
    // With no facts at all the card is left out, so no empty frame is shown.
    if (!rows.isEmpty()) {
        auto* box = new QFrame(parentWidget);
        box->setObjectName(u"infoRows"_s);
        material::setKind(box, material::Kind::outlinedCard);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(12, 4, 12, 4);
        column->setSpacing(0);
        for (int i = 0; i < rows.size(); ++i) {
            // The first row gets no divider above it, so three rows have two.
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
            // The object name ends in the translated label, so a lookup by name depends on the
            // interface language.
            shown->setObjectName(u"value_"_s + label);
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // AlignTrailing follows the layout direction: the value sits at the far end from its
            // label in both directions.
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

    // The callbacks below capture the tag by value and outlive this call, as the tiles keep them
    // until the next setLook.
    const QString tag = QString::fromStdString(info.tag());
    // Capturing this reference by reference binds to the container itself and not to a local, so
    // the callbacks stay valid after the method returns.
    auto& container = container_;
    // The notifier is looked up at the tap: the page may have let it go since.
    const auto overview = [&container]() -> ProxiesOverviewNotifier& {
        return container.notifier(proxiesOverviewNotifierProvider);
    };
    auto* speeds = new QHBoxLayout;
    speeds->setSpacing(8);
    // Ping: a remembered sortDelay stands in while the outbound is untested.
    const bool pingCached = info.url_test_delay() == 0 && info.sort_delay() >= 1;
    // With no test result and a sort delay of 120 the tile shows a dimmed 120; once a test gives
    // 80, that is shown at full strength.
    const qint64 ping = pingCached ? info.sort_delay() : info.url_test_delay();
    // A delay of 65000 or more marks a failure only when it comes from the test result, not when
    // it is the remembered one. The testing field is a constant false, so this tile never shows
    // the arc and stays open to taps.
    MeasurementTile::Look pingLook{Glyph::timer, t.ping(), std::nullopt, u"ms"_s, delayColor(ping, dark),
                             ping >= 65000 && !pingCached, pingCached, false, t.tapToTest()};
    // Otherwise the value stays empty, and the tile shows the cross if the ping failed or the hint
    // if not.
    if (isValidDelay(ping))
        pingLook.value = QString::number(ping);
    const auto place = [&](QPointer<MeasurementTile>& tile, const QString& name, MeasurementTile::Look look,
                           std::function<void()> tap, std::function<void()> hold) {
        // A tile that survived the rebuild gets only a new look, which lets it fade from the old
        // result; a new one is made on the first build or after the old one was destroyed.
        if (tile) {
            tile->setLook(std::move(look), std::move(tap), std::move(hold));
        } else {
            tile = new MeasurementTile(container_, std::move(look), std::move(tap), std::move(hold), parentWidget);
            tile->setObjectName(name);
        }
        speeds->addWidget(tile);
    };
    // The empty hold means that a long press on the ping tile does nothing, as there is no size to
    // choose.
    place(pingTile_, u"pingTile"_s, pingLook, [overview, tag] { platform::startDetached(overview().urlTest(tag)); }, {});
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
        // The sign of the speed picks the body: above 0 it is a value, below 0 a failure, and
        // exactly 0 leaves the hint.
        if (speed > 0)
            look.value = formatMbps(speed);
        return look;
    };
    // Both speed tiles open the same dialog, which edits a single stored size.
    const auto chooseSize = [&container] { platform::startDetached(chooseTestSize(container)); };
    std::function<void()> uploadTap;
    std::function<void()> downloadTap;
    // For a group the taps stay empty, so the speed tiles ignore them, matching the dash shown as
    // their hint. The long press still works there.
    if (!info.is_group()) {
        uploadTap = [overview, tag] { platform::startDetached(overview().uploadTest(tag)); };
        downloadTap = [overview, tag] { platform::startDetached(overview().downloadTest(tag)); };
    }
    place(uploadTile_, u"uploadTile"_s, speedLook(true), uploadTap, chooseSize);
    place(downloadTile_, u"downloadTile"_s, speedLook(false), downloadTap, chooseSize);
    // Adding the row to the column also gives its widgets their new parent, so tiles kept from the
    // last build become children of content_ here.
    layout_->addLayout(speeds);
}
