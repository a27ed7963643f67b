/*
 * Builds a dialog that starts out busy, looks up the LAN address and, once it is known, serves the
 * file and shows its link as a QR code. The lookup answers through addressFound, which ends either
 * in a running server or in showError. The dialog owns the server, and both ways out, done() and
 * the destructor, set the closed flag and shut it down. The result handed back on the close button
 * is whether a download was reported by then.
 */
#include "features/log/widget/download_to_phone_dialog.h"

#include "async/detached.h"
#include "core/model/error_presenter.h"
#include "core/router/dialog/dialog_args.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/utils/clock_provider.h"
#include "features/common/lan/local_network.h"
#include "features/common/widget/qr_code_dialog.h"
#include "features/log/data/lan_file_server.h"
#include "features/profile/widget/profile_look.h"
#include "gen/translations.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Side of both the box and the QR code, so that the code fills the box.
constexpr int fileCodeSide = 200;

QLabel* fileIconLabel(Glyph glyph, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(AppIcons::icon(glyph, color).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

DownloadToPhoneDialog::DownloadToPhoneDialog(const DownloadToPhoneDialogArgs& args,
                                             platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , container_(container)
    , filePath_(args.filePath) {
    setObjectName(u"downloadToPhoneDialog"_s);
    const auto t = dialog_support::textsOf(container);
    const auto& toPhone = t->pages().logs().toPhone();
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    DialogFrame frame(this, toPhone.title(), Glyph::smartphone);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    code_ = new QStackedWidget(body);
    code_->setObjectName(u"fileCodeBox"_s);
    code_->setFixedSize(fileCodeSide, fileCodeSide);
    code_->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box itself, which keeps the white background and the rounding off the
    // widgets inside it.
    code_->setStyleSheet(u"#fileCodeBox{background:white;border-radius:16px}"_s);
    auto* busyBox = new QWidget(code_);
    auto* busyLayout = new QVBoxLayout(busyBox);
    busyLayout->addWidget(new BusyIndicator(BusyIndicator::Shape::circle), 0, Qt::AlignCenter);
    code_->addWidget(busyBox);
    // The order of these pages matters: the busy indicator is page 0 and this icon page 1, which
    // showError selects by number. The QR code is added later as a third page.
    code_->addWidget(fileIconLabel(Glyph::wifiOff, 56, scheme.error, code_));
    row->addWidget(code_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    guide_ = new QWidget(body);
    auto* guide = new QVBoxLayout(guide_);
    guide->setContentsMargins(0, 0, 0, 0);
    auto* scan = new QLabel(toPhone.scan(QFileInfo(filePath_).fileName()), guide_);
    scan->setWordWrap(true);
    guide->addWidget(scan);
    auto* networkRow = new QHBoxLayout;
    networkRow->addWidget(fileIconLabel(Glyph::wifi, 18, scheme.primary, guide_), 0, Qt::AlignTop);
    auto* sameNetwork = new QLabel(toPhone.sameNetwork(), guide_);
    sameNetwork->setWordWrap(true);
    networkRow->addWidget(sameNetwork, 1);
    guide->addLayout(networkRow);
    address_ = new QLabel(guide_);
    address_->setObjectName(u"fileAddress"_s);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // An address reads left to right, also when the rest of the dialog runs right to left.
    address_->setLayoutDirection(Qt::LeftToRight);
    address_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    address_->hide();
    guide->addWidget(address_);
    downloadedRow_ = new QWidget(guide_);
    downloadedRow_->setObjectName(u"downloadedRow"_s);
    auto* downloadedLayout = new QHBoxLayout(downloadedRow_);
    downloadedLayout->setContentsMargins(0, 0, 0, 0);
    downloadedLayout->addWidget(fileIconLabel(Glyph::check, 18, profile_look::successGreen(scheme), downloadedRow_));
    downloadedLayout->addWidget(new QLabel(toPhone.downloaded(), downloadedRow_), 1);
    downloadedRow_->hide();
    guide->addWidget(downloadedRow_);
    column->addWidget(guide_);
    error_ = new QLabel(body);
    error_->setObjectName(u"fileError"_s);
    error_->setWordWrap(true);
    QPalette errorText = error_->palette();
    errorText.setColor(QPalette::WindowText, scheme.error);
    error_->setPalette(errorText);
    error_->hide();
    column->addWidget(error_);
    column->addStretch();
    row->addLayout(column, 1);
    frame.addBody(body, false, 280, 520);
    auto* close = frame.addButton(t->common().close(), material::Kind::text, u"close"_s);
    close->setDefault(true);
    close->setFocus();
    // Reads downloaded_ at the click, not when the button is made, so a download finished
    // meanwhile counts.
    connect(close, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, downloaded_); });
    // Comes last because addressFound uses the stack, the guide and the labels: they all have to
    // exist, even if the answer comes at once.
    lookUpLanIp(container.read(lanAddressSourceProvider), *container.read(clockProvider), this,
                [this](std::optional<QHostAddress> address) { addressFound(std::move(address)); });
}

// Covers a dialog that is destroyed without having gone through done().
DownloadToPhoneDialog::~DownloadToPhoneDialog() {
    closed_ = true;
    if (server_)
        server_->close();
}

// QDialog's accept() and reject() end here too, so the server is stopped before the dialog reports
// that it finished.
void DownloadToPhoneDialog::done(int result) {
    closed_ = true;
    if (server_) {
        // Disconnected before closing, so that nothing the server still reports can change
        // downloaded_ or the row while the dialog goes away.
        server_->disconnect(this);
        server_->close();
    }
    QDialog::done(result);
}

void DownloadToPhoneDialog::addressFound(std::optional<QHostAddress> address) {
    // An answer that comes after closing is dropped; otherwise it would start a server for a
    // dialog that is already done.
    if (closed_)
        return;
    const auto t = dialog_support::textsOf(container_);
    // Must be false for a missing address as well, since the address is dereferenced right after.
    if (!isReachableLanAddress(address)) {
        showError(t->pages().logs().toPhone().noNetwork());
        return;
    }
    auto started = LanFileServer::start(*address, filePath_);
    if (!started) {
        // The server reports its failure as a string, while the presenter is handed an exception,
        // so the text is wrapped in one. The label shows just the type part of the resulting pair.
        showError(ErrorPresenter(*t).errorToPair(std::runtime_error(started.error().toStdString())).type);
        return;
    }
    server_ = std::move(*started);
    // Connected before the code is on screen, so a phone that scans it at once is not missed.
    connect(server_.get(), &LanFileServer::downloaded, this, [this] {
        downloaded_ = true;
        downloadedRow_->show();
    });
    auto* qr = new QrCodeView(server_->url().toString(QUrl::FullyEncoded), fileCodeSide, code_);
    qr->setObjectName(u"fileQr"_s);
    code_->addWidget(qr);
    code_->setCurrentWidget(qr);
    // The same link as in the code but without its scheme, leaving host, port and path, which is
    // shorter to type by hand. The path stays percent-encoded so that it can be entered as shown.
    address_->setText(server_->url().authority() + server_->url().path(QUrl::FullyEncoded));
    address_->show();
}

// The guide is hidden along with its address and download rows, since there is nothing to scan;
// the error takes its place in the column.
void DownloadToPhoneDialog::showError(const QString& text) {
    code_->setCurrentIndex(1);
    guide_->hide();
    error_->setText(text);
    error_->show();
}
