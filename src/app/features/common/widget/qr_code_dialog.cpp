/*
 * Presents a profile as QR codes, a copyable link and a configuration that can be copied, shared
 * or saved. The dialog's constructor lays out its widgets with the parts that need the
 * configuration hidden, then starts loading(). The result returns through loaded(), which sets
 * load_ and config_ and turns the action row from the spinner to the buttons, or to an empty page
 * on failure. Until then the three actions return at once; after it each runs as a detached
 * coroutine. The coroutines here hold the dialog by QPointer or not at all, so it may close while
 * they run.
 */
#include "features/common/widget/qr_code_dialog.h"

#include "core/widget/transition.h"

#include "async/detached.h"
#include "async/off_thread.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/app_theme.h"
#include "core/utils/export_files.h"
#include "core/utils/json_reading.h"
#include "features/common/share_file.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/theme/widget/material_controls.h"
#include "features/profile/widget/profile_look.h"
#include "files/atomic_file.h"
#include "gen/translations.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"
#include "plugins/share_sheet.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by CopyTile and the dialog's copy button, so both confirmations last equally long.
constexpr int copiedMs = 1400;

QColor copiedGreen(const ColorScheme& scheme) {
    // Green 300 on a dark theme, green 800 on a light one.
    return scheme.brightness == Brightness::dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
}

// Takes the configuration and file name by value, so they live in the coroutine's frame and the
// save can finish after the dialog has closed.
QCoro::Task<void> saving(platform::ProviderContainer& container, QString config, QString fileName) {
    // Texts, toasts and the file dialogs are all read before the first co_await; after a
    // suspension the container reference is not used again.
    const auto texts = dialog_support::textsOf(container);
    const auto toasts = container.read(inAppNotificationControllerProvider);
    try {
        auto dialogs = container.read(platform::fileDialogsProvider);
        auto choosing = dialogs->saveFile({fileName, {u"json"_s}});
        const std::optional<QString> path = co_await choosing;
        // No path means the user cancelled the file dialog: that is neither success nor failure,
        // so no toast appears.
        if (!path)
            co_return;
        // The configuration holds the profile's passwords: owner-only, as the profile's own file.
        auto writing = platform::offThread(
            [target = export_files::withExtension(*path, u".json"_s), bytes = config.toUtf8()] {
                export_files::write(target, bytes, true);
            });
        // An exception from the write surfaces at this await, so the success toast below is
        // reached only when the write went through.
        co_await writing;
        toasts->showSuccessToast(texts->common().msg().export_().file().success());
    } catch (...) {
        toasts->showErrorToast(texts->common().msg().export_().file().failure());
    }
}

// Runs onCopied only after the clipboard has taken the text, so the check mark never shows for a
// refused copy. A refusal becomes an info toast; any other exception leaves this coroutine for its
// caller.
QCoro::Task<void> copying(platform::ProviderContainer& container, QString config, QPointer<ShareProfileDialog> dialog,
                          std::function<void()> onCopied) {
    auto clipboard = container.read(platform::clipboardProvider);
    try {
        auto writing = clipboard->setText(std::move(config));
        co_await writing;
    } catch (const platform::ClipboardRefusedError&) {
        container.read(inAppNotificationControllerProvider)
            ->showInfoToast(dialog_support::textsOf(container)->common().msg().export_().clipboard().contentTooLarge());
        co_return;
    }
    // The dialog may have closed during the await. The QPointer is then null, and the callback,
    // which changes the dialog's widgets, is skipped.
    if (dialog && onCopied)
        onCopied();
}

// Reduces every way of loading to one call of done: the text on success, nullopt when load is
// empty or throws. Because load is a by-value parameter, a lambda coroutine stored in it keeps its
// captures until it has finished.
QCoro::Task<void> loading(QPointer<ShareProfileDialog> dialog, std::function<QCoro::Task<QString>()> load,
                          std::function<void(std::optional<QString>)> done) {
    std::optional<QString> config;
    try {
        if (load) {
            auto running = load();
            config = co_await running;
        }
    } catch (...) {
        // A failed load is reported as a missing configuration; the dialog shows the same error
        // line whatever was thrown.
        config.reset();
    }
    // Without a dialog the result is dropped, since done would touch its widgets.
    if (dialog)
        done(std::move(config));
}

QToolButton* actionButton(const QString& name, Glyph glyph, const QString& tip, QWidget* parent) {
    // A compact tonal icon button.
    auto* button = material::iconButton(glyph, tip, parent);
    button->setObjectName(name);
    material::setKind(button, material::Kind::tonal);
    return button;
}

// The logo as a one-colour silhouette (source-in): the mark on the badge. Made once per scale and colour.
const QImage& logoMark(qreal scale, const QColor& color) {
    // One entry is kept, for the last scale and colour asked for, so repaints with the same pair
    // cost nothing. Another pair overwrites it, and with it the image behind any reference handed
    // out earlier. The statics have no lock: call this from the GUI thread only.
    static QImage mark;
    static qreal madeFor = 0;
    static QColor madeIn;
    if (!mark.isNull() && madeFor == scale && madeIn == color)
        return mark;
    QSvgRenderer logo(u":/assets/images/logo.svg"_s);
    // Rendered in device pixels: at a scale of 2 the image is 56 × 56. If the logo can't be read
    // it stays transparent, and the badge shows without a mark.
    QImage image(QSize(28, 28) * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (logo.isValid()) {
        QPainter painter(&image);
        logo.render(&painter, QRectF(QPointF(), QSizeF(image.size())));
        // Source-in keeps the alpha already painted and replaces its colour, so the fill below
        // tints the logo's shape and leaves the transparent part empty.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    // Set after painting, because a painter on an image with a ratio works in logical units and
    // the render rectangle above is in device pixels.
    image.setDevicePixelRatio(scale);
    mark = image;
    madeFor = scale;
    madeIn = color;
    return mark;
}

} // namespace

namespace share_rules {

// Units step at 1024 and 1024 × 1024, with one decimal from KB up: 1023 gives "1023 B", 1536 gives
// "1.5 KB" and 2097152 gives "2.0 MB".
QString formatSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    if (bytes < 1024 * 1024)
        return QString::number(bytes / 1024.0, 'f', 1) + u" KB"_s;
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
}

QString fileName(const QString& name) {
    QString cleaned = name;
    // Works on a copy, one character for one: "a/b:c" becomes "a_b_c". Replacement comes before
    // trimming, so a leading tab turns into "_" and stays, while leading spaces are removed.
    for (QChar& c : cleaned) {
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            c = u'_';
    }
    cleaned = cleaned.trimmed();
    // Reached for an empty name or one of blanks only; a name of slashes has become underscores
    // and keeps them.
    if (cleaned.isEmpty())
        cleaned = u"profile"_s;
    return cleaned + u".json"_s;
}

std::optional<QString> configQrText(const QString& config) {
    const auto json = readJsonDocument(config.toUtf8());
    if (!json)
        return std::nullopt;
    // The limit applies to the compact form, so an indented configuration of more than 1000
    // characters can still qualify once its whitespace is gone. Exactly 1000 passes.
    const QString compact = QString::fromStdString(json->dump());
    if (compact.size() > maxQrLength)
        return std::nullopt;
    return compact;
}

bool tooLargeToCopy(const QString& config) {
    // Counts UTF-16 code units, not the UTF-8 bytes that the dialog shows as the size: an "é" is
    // one here and two there.
    return config.size() > maxCopyLength;
}

int qrSide(int windowHeight) {
    // A window 600 high gives 168; one of 500 would give 140 and is raised to 160; one of 800
    // would give 224 and is lowered to 208.
    return std::clamp(qRound(windowHeight * 0.28), 160, 208);
}

} // namespace share_rules

QrCodeView::QrCodeView(const QString& data, int side, QWidget* parent)
    : QWidget(parent)
    , matrix_(encodeQr(data))
    , side_(side) {
    setFixedSize(side, side);
}

// Paints in layers, each over the last: white square, modules, badge border, badge, logo. Data
// that could not be encoded leaves the plain white square.
void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(square, Qt::white);
    if (!matrix_)
        return;
    // The code's colours come from the seed's light scheme, whatever the app's brightness.
    static const ColorScheme codeScheme = ColorScheme::fromSeed(AppTheme::seedColor, Brightness::light);
    // The 12 pixels left white on each side are the quiet margin that sets the code off from a
    // dark dialog. With a side of 168 the code gets 144, so a matrix of 36 modules would have
    // modules 4 wide.
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    const qreal module = area.width() / matrix_->size;
    p.setPen(Qt::NoPen);
    for (int y = 0; y < matrix_->size; ++y) {
        for (int x = 0; x < matrix_->size; ++x) {
            if (!matrix_->dark(x, y))
                continue;
            p.setBrush(matrix_->inFinder(x, y) ? codeScheme.primary : codeScheme.onSurface);
            // A hair wider than the module so neighbours join without seams.
            p.drawRect(QRectF(area.left() + x * module, area.top() + y * module, module + 0.25, module + 0.25));
        }
    }
    // The logo badge: 44 × 44, rounded 13, with a white border of 3.
    const QRectF badge(QPointF(width() / 2.0 - 22, height() / 2.0 - 22), QSizeF(44, 44));
    // The border is a larger white square beneath the badge: 3 more on each side makes 50 × 50,
    // and the radius grows from 13 to 16 so the corners stay concentric.
    p.setBrush(Qt::white);
    p.drawRoundedRect(badge.adjusted(-3, -3, 3, 3), 16, 16);
    p.setBrush(codeScheme.primary);
    p.drawRoundedRect(badge, 13, 13);
    const QImage& mark = logoMark(devicePixelRatioF(), codeScheme.onPrimary);
    if (!mark.isNull())
        p.drawImage(QRectF(badge.center() - QPointF(14, 14), QSizeF(28, 28)), mark);
}

CopiedSwap::CopiedSwap(platform::ProviderContainer& container, const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , copiedText_(dialog_support::textsOf(container)->dialogs().qrCode().copied())
    , swap_(new Transition(container, std::chrono::milliseconds(200), 0, QEasingCurve::InOutCubic, this)) {
    setAccessibleName(text_);
    connect(swap_, &Transition::changed, this, qOverload<>(&QWidget::update));
}

// Only sets the target; the transition moves the value there and repaints on each change. The
// accessible name switches at once, without waiting for the fade.
void CopiedSwap::setCopied(bool copied) {
    swap_->moveTo(copied ? 1 : 0);
    setAccessibleName(copied ? copiedText_ : text_);
}

double CopiedSwap::shown() const {
    return swap_->value();
}

// As wide as the longer of the two texts, so the layout around the line doesn't shift when they
// swap.
QSize CopiedSwap::sizeHint() const {
    const QFontMetrics metrics(font());
    return {std::max(metrics.horizontalAdvance(text_), metrics.horizontalAdvance(copiedText_)), metrics.height()};
}

// No minimum width: a narrow layout may squeeze the line, and paintEvent then elides the text.
QSize CopiedSwap::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void CopiedSwap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    const double v = swap_->value();
    // With a height of 20 the travel is 8. At v = 0.25 the text is drawn at opacity 0.75 and 2
    // pixels up, "Copied" at opacity 0.25 and 6 pixels down.
    const double travel = 0.4 * height();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The side is chosen here from the layout direction; AlignAbsolute stops Qt from mirroring it
    // a second time in right-to-left layouts.
    const int flags = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const auto slot = [&](const QString& text, const QColor& colour, double opacity, double dy) {
        if (opacity <= 0)
            return;
        p.setOpacity(opacity);
        p.setPen(colour);
        p.drawText(QRectF(rect()).translated(0, dy), flags,
                   fontMetrics().elidedText(text, Qt::ElideRight, width()));
    };
    slot(text_, scheme.onSurfaceVariant, 1 - v, -travel * v);
    slot(copiedText_, copiedGreen(scheme), v, travel * (1 - v));
}

// Without copyText the tile only displays its value: no icon, no hand cursor, no keyboard focus,
// and copy() returns at once.
CopyTile::CopyTile(platform::ProviderContainer& container, const QString& label, const QString& value,
                   std::optional<QString> copyText, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , label_(label)
    , copyText_(std::move(copyText))
    , copiedFor_(new QTimer(this)) {
    copiedFor_->setSingleShot(true);
    copiedFor_->setInterval(copiedMs);
    connect(copiedFor_, &QTimer::timeout, this, &CopyTile::showCopied);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 10, 10);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    labelView_ = new CopiedSwap(container, label, this);
    labelView_->setObjectName(u"label"_s);
    labelView_->setFont(profile_look::font(font(), 12, 500));
    auto* valueView = new QLabel(this);
    valueView->setObjectName(u"value"_s);
    valueView->setFont(profile_look::font(font(), 16));
    valueView->setLayoutDirection(Qt::LeftToRight);
    // Elided after the font is set, since the measure depends on it. The tooltip keeps the full
    // value.
    valueView->setText(valueView->fontMetrics().elidedText(value, Qt::ElideRight, 280));
    valueView->setToolTip(value);
    column->addWidget(labelView_);
    column->addWidget(valueView);
    layout->addLayout(column, 1);
    if (copyText_) {
        auto* icon = new QLabel(this);
        icon->setPixmap(AppIcons::icon(Glyph::contentCopy).pixmap(20, 20));
        layout->addWidget(icon);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(label);
    }
    showCopied();
}

// The running timer is the whole copied state; there is no separate flag to keep in step. A
// single-shot timer is already inactive when it emits timeout, so showCopied() then restores the
// label.
bool CopyTile::copied() const {
    return copiedFor_->isActive();
}

void CopyTile::showCopied() {
    labelView_->setCopied(copied());
}

void CopyTile::copy() {
    if (!copyText_)
        return;
    // Written without waiting for the answer, as a tap on the tile should feel.
    dialog_support::copyText(container_, *copyText_, false);
    // Started before showCopied(), which reads the timer. A further copy restarts the 1400 ms.
    copiedFor_->start();
    showCopied();
}

void CopyTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(tile, scheme.surfaceContainerHighest);
    if (hasFocus()) {
        p.setPen(QPen(scheme.primary, 2));
        // Drawn 1 pixel inside the edge, so the 2 pixel pen isn't cut off by the widget's bounds.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
}

void CopyTile::mouseReleaseEvent(QMouseEvent*) {
    copy();
}

// Other keys go to QWidget, which ignores them and lets them reach the dialog; Escape therefore
// still closes it while a tile has focus.
void CopyTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        copy();
    else
        QWidget::keyPressEvent(event);
}

ShareProfileDialog::ShareProfileDialog(const ShareProfileDialogArgs& args, platform::ProviderContainer& container,
                                       QWidget* parent)
    : QDialog(parent)
    , container_(container)
    , args_(args)
    , copiedFor_(new QTimer(this)) {
    setObjectName(u"shareProfileDialog"_s);
    const auto t = dialog_support::textsOf(container);
    const auto& share = t->pages().profiles().share();
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    setWindowTitle(args.title.value_or(share.title()));
    copiedFor_->setSingleShot(true);
    copiedFor_->setInterval(copiedMs);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    setFixedWidth(380);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(args.title.value_or(share.title()), content);
    title->setFont(profile_look::font(font(), 12, 500));
    QPalette muted = title->palette();
    muted.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
    title->setPalette(muted);
    auto* name = new QLabel(content);
    name->setObjectName(u"name"_s);
    name->setFont(profile_look::font(font(), 22, 500));
    name->setText(name->fontMetrics().elidedText(args.name, Qt::ElideRight, 290));
    titles->addWidget(title);
    titles->addWidget(name);
    header->addLayout(titles, 1);
    auto* close = new QToolButton(content);
    close->setObjectName(u"close"_s);
    close->setAutoRaise(true);
    close->setIcon(AppIcons::icon(Glyph::close));
    close->setToolTip(t->common().close());
    close->setAccessibleName(t->common().close());
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // Without a parent a window height of 600 is assumed, which makes the code 168 wide.
    const int windowHeight = parent ? parent->window()->height() : 600;
    const int side = share_rules::qrSide(windowHeight);
    auto scanHint = [&] {
        auto* hint = new QLabel(share.scanHint(), content);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setFont(profile_look::font(font(), 12));
        hint->setPalette(muted);
        return hint;
    };
    if (args.link) {
        auto* qr = new QrCodeView(*args.link, side, content);
        qr->setObjectName(u"linkQr"_s);
        column->addWidget(qr, 0, Qt::AlignHCenter);
        column->addWidget(scanHint());
        auto* tile = new CopyTile(container, share.link(), *args.link, *args.link, content);
        tile->setObjectName(u"linkTile"_s);
        column->addWidget(tile);
    }
    // An empty, hidden holder that keeps the place of the configuration's QR code under the link;
    // loaded() fills it when the text is short enough.
    configQr_ = new QWidget(content);
    auto* configQrColumn = new QVBoxLayout(configQr_);
    configQrColumn->setContentsMargins(0, 0, 0, 0);
    configQr_->hide();
    column->addWidget(configQr_);

    auto* configRow = new QHBoxLayout;
    auto* configTexts = new QVBoxLayout;
    auto* configLabel = new QLabel(share.config(), content);
    configLabel->setFont(profile_look::font(font(), 16, 500));
    size_ = new QLabel(content);
    size_->setObjectName(u"size"_s);
    size_->setFont(profile_look::font(font(), 12));
    // Number and unit keep their order in right-to-left languages too.
    size_->setLayoutDirection(Qt::LeftToRight);
    size_->setPalette(muted);
    size_->hide();
    configTexts->addWidget(configLabel);
    configTexts->addWidget(size_);
    configRow->addLayout(configTexts, 1);
    // Pages are addressed by index in loaded(), so the order of adding matters: 0 is the spinner,
    // shown at first, 1 is empty for a failed load, 2 holds the buttons.
    actions_ = new QStackedWidget(content);
    auto* spinnerBox = new QWidget(actions_);
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addStretch();
    spinnerLayout->addWidget(new BusyIndicator(BusyIndicator::Shape::circle, spinnerBox));
    actions_->addWidget(spinnerBox);
    actions_->addWidget(new QWidget(actions_));
    auto* buttons = new QWidget(actions_);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    copy_ = actionButton(u"copy"_s, Glyph::contentCopy, share.copy(), buttons);
    auto* shareButton = actionButton(u"shareFile"_s, Glyph::share, share.shareFile(), buttons);
    auto* save = actionButton(u"saveFile"_s, Glyph::save, share.saveFile(), buttons);
    buttonRow->addStretch();
    buttonRow->addWidget(copy_);
    buttonRow->addWidget(shareButton);
    buttonRow->addWidget(save);
    actions_->addWidget(buttons);
    // The same height for every page, so the row doesn't jump when the spinner gives way.
    actions_->setFixedHeight(40);
    configRow->addWidget(actions_);
    column->addLayout(configRow);
    connect(copy_, &QToolButton::clicked, this, &ShareProfileDialog::copyConfig);
    connect(shareButton, &QToolButton::clicked, this, &ShareProfileDialog::shareConfig);
    connect(save, &QToolButton::clicked, this, &ShareProfileDialog::saveConfig);
    // Undoes what copyConfig() set after a successful copy: the plain copy icon and its tooltip
    // return.
    connect(copiedFor_, &QTimer::timeout, this, [this, t, share = &share] {
        copy_->setIcon(AppIcons::icon(Glyph::contentCopy));
        copy_->setToolTip(share->copy());
    });

    auto* hint = new QLabel(args.configHint.value_or(share.configHint()), content);
    hint->setWordWrap(true);
    hint->setFont(profile_look::font(font(), 12));
    hint->setPalette(muted);
    column->addWidget(hint);
    failed_ = new QLabel(share.configFailed(), content);
    failed_->setObjectName(u"configFailed"_s);
    QPalette errorPalette = failed_->palette();
    errorPalette.setColor(QPalette::WindowText, scheme.error);
    failed_->setPalette(errorPalette);
    failed_->hide();
    column->addWidget(failed_);
    tooLarge_ = new QWidget(content);
    tooLarge_->setObjectName(u"tooLarge"_s);
    auto* tooLargeRow = new QHBoxLayout(tooLarge_);
    tooLargeRow->setContentsMargins(0, 0, 0, 0);
    auto* info = new QLabel(tooLarge_);
    info->setPixmap(AppIcons::icon(Glyph::infoOutline).pixmap(18, 18));
    tooLargeRow->addWidget(info, 0, Qt::AlignTop);
    auto* tooLargeText = new QLabel(share.tooLargeToCopy(), tooLarge_);
    tooLargeText->setWordWrap(true);
    tooLargeRow->addWidget(tooLargeText, 1);
    tooLarge_->hide();
    column->addWidget(tooLarge_);
    column->addStretch();

    QPointer<ShareProfileDialog> self(this);
    // Must come after all the widgets are made. A QCoro task runs at once up to its first
    // suspension, so with no loadConfig, or one that finishes immediately, loaded() is called from
    // inside this constructor.
    platform::startDetached(loading(self, args_.loadConfig, [self](std::optional<QString> config) {
        if (self)
            self->loaded(std::move(config));
    }));
    // The height follows the content, up to 720: a hint of 500 gives 540, one of 700 gives 720.
    // Beyond that the scroll area takes over, as it does when the configuration's QR code arrives
    // later.
    resize(380, std::min(720, content->sizeHint().height() + 40));
}

// Ends the loading state, either way. Expects to be called once per dialog: a second call with a
// short configuration would add another QR code to configQr_.
void ShareProfileDialog::loaded(std::optional<QString> config) {
    if (!config) {
        load_ = Load::failed;
        actions_->setCurrentIndex(1);
        failed_->show();
        return;
    }
    load_ = Load::loaded;
    config_ = std::move(*config);
    size_->setText(share_rules::formatSize(config_.toUtf8().size()));
    size_->show();
    actions_->setCurrentIndex(2);
    const bool tooLarge = share_rules::tooLargeToCopy(config_);
    // Only copying is withheld for a large configuration; sharing and saving stay available, and
    // the note takes the copy button's place as the explanation.
    copy_->setVisible(!tooLarge);
    tooLarge_->setVisible(tooLarge);
    if (args_.showConfigQr) {
        if (const auto text = share_rules::configQrText(config_)) {
            const int windowHeight = parentWidget() ? parentWidget()->window()->height() : 600;
            auto* qr = new QrCodeView(*text, share_rules::qrSide(windowHeight), configQr_);
            qr->setObjectName(u"configQr"_s);
            configQr_->layout()->addWidget(qr);
            // Set separately because QLayout's own addWidget takes no alignment.
            configQr_->layout()->setAlignment(qr, Qt::AlignHCenter);
            auto* hint = new QLabel(dialog_support::textsOf(container_)->pages().profiles().share().scanHint(), configQr_);
            hint->setWordWrap(true);
            hint->setAlignment(Qt::AlignHCenter);
            configQr_->layout()->addWidget(hint);
            configQr_->show();
        }
    }
}

void ShareProfileDialog::copyConfig() {
    // Repeats the conditions under which the button is visible, since this method is public and
    // can be called without it.
    if (load_ != Load::loaded || share_rules::tooLargeToCopy(config_))
        return;
    QPointer<ShareProfileDialog> self(this);
    // The coroutine gets its own copy of the configuration; the lambda holds the QPointer instead
    // of this, so a closed dialog is left alone.
    platform::startDetached(copying(container_, config_, self, [self] {
        if (!self)
            return;
        self->copiedFor_->start();
        self->copy_->setIcon(AppIcons::icon(Glyph::check));
        self->copy_->setToolTip(dialog_support::textsOf(self->container_)->dialogs().qrCode().copied());
    }));
}

void ShareProfileDialog::shareConfig() {
    if (load_ != Load::loaded)
        return;
    platform::startDetached(
        shareTextFile(container_.read(platform::shareSheetProvider), config_, share_rules::fileName(args_.name)));
}

void ShareProfileDialog::saveConfig() {
    if (load_ != Load::loaded)
        return;
    // Nothing of the dialog itself is handed over, so closing it doesn't stop the save; the
    // outcome appears as a toast.
    platform::startDetached(saving(container_, config_, share_rules::fileName(args_.name)));
}
