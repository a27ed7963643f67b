/*
 * Shows the state of the phone import and asks what to do with a text that arrives. The panel
 * builds its widgets once, then follow() runs at the start and on each change of
 * phoneImportProvider, choosing one page of the code box and showing either the guide or a failure
 * text beside it. The dialog is independent of the panel: it displays the received text, shortened
 * and as plain characters, and closes with true for Import or false for Discard.
 */
#include "features/profile/add/phone_import_panel.h"

#include "core/model/error_presenter.h"
#include "core/router/dialog/dialog_args.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/utils/validators.h"
#include "features/common/widget/qr_code_dialog.h"
#include "features/profile/data/phone_import/phone_import_notifier.h"
#include "features/profile/widget/profile_look.h"
#include "gen/translations.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by the white box and the QR view placed in it, so the two have the same size; heightOf
// repeats the number as its lower bound.
constexpr int panelCodeSide = 172;

QLabel* glyphLabel(Glyph glyph, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(AppIcons::icon(glyph, color).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The address without its scheme: the authority and the path.
QString withoutScheme(const QUrl& url) {
    // The authority keeps the port and the path brings its own slash, so the label reads like
    // host:8080/add. A query or fragment would be missing here, while the QR code encodes the full
    // URL.
    return url.authority() + url.path();
}

} // namespace

int PhoneImportPanel::heightOf(double textScale) {
    return static_cast<int>(std::max(172.0, 204.0 * textScale)) + 24;
}

PhoneImportPanel::PhoneImportPanel(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(u"phoneImportPanel"_s);
    const auto t = dialog_support::textsOf(container);
    const auto& fromPhone = t->pages().profiles().fromPhone();
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    // A QWidget subclass paints a style sheet background only with this attribute. The sheet
    // selects by object name, so the name set above must match it, and the child widgets do not
    // inherit the panel's look.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#phoneImportPanel{background:%1;border-radius:16px}"_s.arg(scheme.surfaceContainerHigh.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(20);

    code_ = new QStackedWidget(this);
    code_->setObjectName(u"codeBox"_s);
    code_->setFixedSize(panelCodeSide, panelCodeSide);
    code_->setAttribute(Qt::WA_StyledBackground);
    // White whatever the colour scheme, because a QR code needs a light ground to scan well.
    code_->setStyleSheet(u"#codeBox{background:white;border-radius:12px}"_s);
    busy_ = new BusyIndicator(BusyIndicator::Shape::circle);
    auto* busyBox = new QWidget(code_);
    auto* busyLayout = new QVBoxLayout(busyBox);
    busyLayout->addWidget(busy_, 0, Qt::AlignCenter);
    // Must be the first page added: follow() selects the busy page by index 0, the others by
    // pointer.
    code_->addWidget(busyBox);
    lockIcon_ = glyphLabel(Glyph::lock, 56, scheme.error, code_);
    lockIcon_->setObjectName(u"lockIcon"_s);
    code_->addWidget(lockIcon_);
    noNetworkIcon_ = glyphLabel(Glyph::wifiOff, 56, scheme.error, code_);
    noNetworkIcon_->setObjectName(u"noNetworkIcon"_s);
    code_->addWidget(noNetworkIcon_);
    row->addWidget(code_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(glyphLabel(Glyph::smartphone, 24, scheme.primary, this));
    auto* title = new QLabel(fromPhone.title(), this);
    title->setFont(profile_look::font(font(), 16, 500));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    failure_ = new QLabel(this);
    failure_->setObjectName(u"failure"_s);
    failure_->setWordWrap(true);
    QPalette errorText = failure_->palette();
    errorText.setColor(QPalette::WindowText, scheme.error);
    failure_->setPalette(errorText);
    column->addWidget(failure_);

    // The instructions share one parent widget, so follow() can hide them all in a single call
    // when a failure takes their place.
    guide_ = new QWidget(this);
    auto* guide = new QVBoxLayout(guide_);
    guide->setContentsMargins(0, 0, 0, 0);
    guide->setSpacing(8);
    auto* scan = new QLabel(fromPhone.scan(), guide_);
    scan->setWordWrap(true);
    scan->setForegroundRole(QPalette::PlaceholderText);
    guide->addWidget(scan);
    auto* networkRow = new QHBoxLayout;
    networkRow->setSpacing(6);
    networkRow->addWidget(glyphLabel(Glyph::wifi, 18, scheme.primary, guide_), 0, Qt::AlignTop);
    auto* sameNetwork = new QLabel(fromPhone.sameNetwork(), guide_);
    sameNetwork->setWordWrap(true);
    networkRow->addWidget(sameNetwork, 1);
    guide->addLayout(networkRow);
    address_ = new QLabel(guide_);
    address_->setObjectName(u"address"_s);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // An address reads left to right even when the app's language runs the other way.
    address_->setLayoutDirection(Qt::LeftToRight);
    address_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    address_->setForegroundRole(QPalette::PlaceholderText);
    guide->addWidget(address_);
    column->addWidget(guide_);
    column->addStretch();
    row->addLayout(column, 1);

    // Subscribing comes last because follow() touches the widgets created above. The direct call
    // then fills the panel from the present state without waiting for a change.
    subscriptions_.push_back(container_.listen(phoneImportProvider, [this](const auto&) { follow(); }));
    follow();
}

QSize PhoneImportPanel::sizeHint() const {
    // QFontInfo gives pixels even for a font set in points. 14 pixels count as scale 1, so a 21
    // pixel font asks for the height at 1.5.
    const double scale = QFontInfo(font()).pixelSize() / 14.0;
    return {QWidget::sizeHint().width(), heightOf(scale)};
}

void PhoneImportPanel::follow() {
    const auto t = dialog_support::textsOf(container_);
    const auto& fromPhone = t->pages().profiles().fromPhone();
    const auto state = container_.read(phoneImportProvider);
    // Back to the common starting point, since the previous state may have hidden the guide or
    // shown a failure. Each branch below changes only what differs and returns.
    failure_->hide();
    guide_->show();
    address_->hide();
    if (state.hasError()) {
        guide_->hide();
        failure_->show();
        code_->setCurrentWidget(noNetworkIcon_);
        const platform::Error& error = *state.errorOrNull();
        // Rethrowing lets the catch clauses tell the errors apart by type. A missing network has
        // its own text, any other error gets the presenter's; the icon is the same for both.
        try {
            error.rethrow();
        } catch (const PhoneImportNoNetwork&) {
            failure_->setText(fromPhone.noNetwork());
        } catch (...) {
            failure_->setText(ErrorPresenter(*t).errorToPair(error).type);
        }
        return;
    }
    const auto* value = state.valueOrNull();
    // Neither an error nor a value yet: the indicator turns while the guide stays readable,
    // without an address.
    if (!value) {
        code_->setCurrentIndex(0);
        return;
    }
    if (value->locked) {
        guide_->hide();
        failure_->show();
        failure_->setText(fromPhone.locked());
        code_->setCurrentWidget(lockIcon_);
        return;
    }
    const QString url = value->url.toString();
    // The view is rebuilt only when the address changes, so a repeated state, or a return from a
    // failure with the same address, reuses it. The old view goes through deleteLater, and qr_ is
    // replaced at once, so it does not point to a deleted widget.
    if (!qr_ || url != qrText_) {
        if (qr_)
            qr_->deleteLater();
        qr_ = new QrCodeView(url, panelCodeSide, code_);
        qr_->setObjectName(u"phoneQr"_s);
        code_->addWidget(qr_);
        qrText_ = url;
    }
    code_->setCurrentWidget(qr_);
    address_->setText(withoutScheme(value->url));
    address_->show();
}

PhoneEntryDialog::PhoneEntryDialog(const PhoneEntryDialogArgs& args, platform::ProviderContainer& container,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"phoneEntryDialog"_s);
    const auto t = dialog_support::textsOf(container);
    const auto& fromPhone = t->pages().profiles().fromPhone();
    DialogFrame frame(this, fromPhone.received(), Glyph::smartphone);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(body);
    text->setObjectName(u"receivedText"_s);
    text->setLayoutDirection(Qt::LeftToRight);
    // Set before the metrics are taken from the label, so that the 480 pixel cut is measured in
    // the font that is drawn.
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setWordWrap(true);
    // Without this a QLabel guesses the format, and received markup could be rendered instead of
    // shown as typed.
    text->setTextFormat(Qt::PlainText);
    text->setMargin(12);
    text->setAttribute(Qt::WA_StyledBackground);
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    text->setStyleSheet(u"QLabel{background:%1;border-radius:12px}"_s.arg(scheme.surfaceContainerHigh.name()));
    // Six lines at most, the last cut with an ellipsis. The text is a stranger's: each line is drawn without control
    // or bidi characters, so a right-to-left override cannot show a link other than the one sent.
    const QFontMetrics metrics(text->font());
    QStringList lines;
    for (const QString& line : args.text.split(u'\n')) {
        if (lines.size() == 6)
            break;
        lines.append(metrics.elidedText(outsideName(line), Qt::ElideRight, 480));
    }
    // Six line breaks mean at least seven lines, so something was left out and the sixth line gets
    // the ellipsis; five breaks make exactly six lines and add none. Eliding again keeps the
    // longer line within 480. The list is not empty here, as split returns one element even for an
    // empty text.
    if (args.text.count(u'\n') >= 6)
        lines.back() = metrics.elidedText(lines.back() + u"…"_s, Qt::ElideRight, 480);
    text->setText(lines.join(u'\n'));
    column->addWidget(text);
    auto* from = new QLabel(fromPhone.from(args.address), body);
    from->setObjectName(u"from"_s);
    from->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(from);
    frame.addBody(body, false, 280, 560);
    auto* discard = frame.addButton(t->common().discard(), material::Kind::text, u"discard"_s);
    // The dialog imports nothing itself; it only hands the choice back as its result.
    connect(discard, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, false); });
    // Default button and initial focus together make Enter choose Import as soon as the dialog
    // opens.
    auto* import = frame.addButton(t->common().import_(), material::Kind::filled, u"import"_s);
    import->setDefault(true);
    import->setFocus();
    connect(import, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, true); });
}
