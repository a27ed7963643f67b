/*
 * Puts three pages in one stack (options, manual form, loading) and derives the page shown from
 * provider state instead of letting the buttons switch it. Taps start detached coroutines that
 * fetch text or bytes from the clipboard, a file or a phone and hand them to the add notifier. The
 * sheet listens to that notifier, turns to the loading page while it works and closes itself on
 * success. The file and review coroutines hold the sheet through a QPointer and test it after
 * waiting, because it can be destroyed meanwhile. Pages are built before the listeners are
 * registered, since the callbacks touch their widgets.
 */
#include "features/profile/add/add_profile_modal.h"

#include "async/detached.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/utils/text_decoding.h"
#include "features/common/qr_code.h"
#include "features/profile/add/add_profile_manual.h"
#include "features/profile/add/phone_import_panel.h"
#include "features/profile/data/phone_import/phone_import_notifier.h"
#include "features/profile/add/fix_button.h"
#include "features/profile/add/free_btns.h"
#include "features/profile/add/add_profile_rules.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/profile/notifier/feature_gates.h"
#include "core/theme/widget/material_controls.h"
#include "features/profile/widget/profile_look.h"
#include "gen/translations.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A picked file as read off the GUI thread.
struct PickedFile {
    // Stays false when the file can't be opened, so an unreadable file ends the add as silently as
    // a missing one.
    bool exists = false;
    QByteArray bytes;
    // For an image: the QR code's text, none when it holds none.
    std::optional<QString> qrText;
};

// Reading and QR decoding both run on the global pool, so a large file doesn't freeze the sheet.
// QPromise can't be copied; the shared pointer lets the task hold it and keeps it alive after this
// function has returned.
QFuture<PickedFile> readPicked(const QString& path, add_profile::FileKind kind) {
    auto promise = std::make_shared<QPromise<PickedFile>>();
    QFuture<PickedFile> future = promise->future();
    // Started before the task is queued, so the future already counts as running when the caller
    // begins to wait on it.
    promise->start();
    QThreadPool::globalInstance()->start([promise, path, kind] {
        PickedFile picked;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            picked.exists = true;
            // The read stops at 67,108,864 bytes without an error, so from here on a cut file
            // looks the same as a whole one.
            picked.bytes = file.read(add_profile::maxFileBytes);
            if (kind == add_profile::FileKind::image)
                picked.qrText = decodeQrFile(picked.bytes);
        }
        // The result has to be stored before finish(), which ends the wait in addingFile; a
        // promise left unfinished would keep that coroutine suspended.
        promise->addResult(picked);
        promise->finish();
    });
    return future;
}

// The path and the sheet pointer are taken by value because they must live in the coroutine's
// frame across the waits. The container is a reference and has to outlive the task.
QCoro::Task<void> addingFile(platform::ProviderContainer& container, QPointer<AddProfileModal> sheet, QString path) {
    const auto kind = add_profile::kindOf(path);
    auto reading = readPicked(path, kind);
    const PickedFile picked = co_await reading;
    // A sheet destroyed during the read drops the file: nothing is added once there is nowhere to
    // show the outcome.
    if (!picked.exists || !sheet)
        co_return;
    auto& adder = container.notifier(addProfileNotifierProvider);
    switch (kind) {
    case add_profile::FileKind::archive:
        co_await adder.addArchive(picked.bytes, add_profile::archiveName(path));
        break;
    case add_profile::FileKind::image:
        // An image without a code ends in a toast. The add notifier isn't started, so the sheet
        // stays on its current page.
        if (!picked.qrText) {
            container.read(inAppNotificationControllerProvider)
                ->showErrorToast(dialog_support::textsOf(container)->dialogs().qrScanner().notFound());
            co_return;
        }
        co_await adder.addClipboard(*picked.qrText);
        break;
    case add_profile::FileKind::text:
        // This branch also takes every extension that kindOf doesn't know, and it joins the same
        // path as pasted text after decoding.
        co_await adder.addClipboard(decodeTextBytes(picked.bytes));
        break;
    }
}

QCoro::Task<void> pickingFile(platform::ProviderContainer& container, QPointer<AddProfileModal> sheet) {
    auto dialogs = container.read(platform::fileDialogsProvider);
    auto picking = dialogs->openFiles({add_profile::pickableExtensions(), false});
    const QStringList paths = co_await picking;
    // No path, or a sheet destroyed while the picker was open, ends the flow without a message.
    if (paths.isEmpty() || !sheet)
        co_return;
    sheet->addFile(paths.front());
}

// Review of one entry: handled whatever the answer, imported on yes, both only while the sheet is shown.
QCoro::Task<void> reviewing(platform::ProviderContainer& container, QPointer<AddProfileModal> sheet, PhoneEntry entry) {
    auto asking = container.notifier(dialogNotifierProvider).showPhoneEntry(entry.text, entry.remoteAddress);
    const std::optional<bool> answer = co_await asking;
    // Visibility is tested as well as existence, since a closed dialog can still be alive. An
    // entry answered too late is not marked as handled.
    if (!sheet || !sheet->isVisible())
        co_return;
    // The import provider may be gone by the time the question is answered, so it is looked up
    // only if it still exists.
    if (container.exists(phoneImportProvider))
        container.notifier(phoneImportProvider).handled(entry);
    // A question closed without an answer counts as a no. The entry was marked as handled above,
    // before the add, which may take a while.
    if (answer.value_or(false))
        co_await container.notifier(addProfileNotifierProvider).addClipboard(entry.text);
}

// Takes no sheet pointer, so a paste that has begun goes on even if the sheet closes. A clipboard
// without text is passed on as an empty string, leaving the add notifier to deal with it.
QCoro::Task<void> pasting(platform::ProviderContainer& container) {
    auto clipboard = container.read(platform::clipboardProvider);
    auto reading = clipboard->text();
    const std::optional<QString> text = co_await reading;
    co_await container.notifier(addProfileNotifierProvider).addClipboard(text.value_or(QString()));
}

} // namespace

// The order matters: the stack, its pages, the listeners, the first showFace() and showRetry(),
// then the television check, which may add a panel to the finished options page.
AddProfileModal::AddProfileModal(const AddProfileModalArgs& args, platform::ProviderContainer& container,
                                 QWidget* parent)
    : QDialog(parent)
    , container_(container) {
    setObjectName(u"addProfileModal"_s);
    const auto t = dialog_support::textsOf(container);
    setWindowTitle(t->pages().profiles().add());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    faces_ = new QStackedWidget(this);
    options_ = buildOptions();
    auto* manualScroll = new QScrollArea(faces_);
    manualScroll->setFrameShape(QFrame::NoFrame);
    manualScroll->setWidgetResizable(true);
    manualScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    manual_ = new AddProfileManual(container, manualScroll);
    manualScroll->setWidget(manual_);
    loading_ = buildLoading();
    // The manual page must stay second: showFace() selects it by index 1, because its scroll area
    // isn't kept in a field.
    faces_->addWidget(options_);
    faces_->addWidget(manualScroll);
    faces_->addWidget(loading_);
    layout->addWidget(faces_);

    // Remembers whether an add was already running when the sheet opened; in that case the link in
    // the arguments is not added on top of it.
    const bool wasLoading = container.read(addProfileNotifierProvider).isLoading();
    subscriptions_.push_back(container.listen(
        addProfileNotifierProvider,
        [this](const std::optional<AddProfileState>&, const AddProfileState& next) {
            showFace();
            // Success needs a true value and no load in progress, so a value carried along while a
            // new add is running doesn't close the sheet.
            if (const auto* value = next.valueOrNull(); value && *value && !next.isLoading()) {
                // Closed after the current frame, not inside the change.
                QTimer::singleShot(0, this, [this] {
                    // The user may have closed the sheet before the timer fires. If it was
                    // destroyed, the timer is dropped with it, as the sheet is its context object.
                    if (isVisible())
                        reject();
                });
            }
        }));
    subscriptions_.push_back(container.listen(addProfilePageNotifierProvider, [this](const auto&) { showFace(); }));
    subscriptions_.push_back(container.listen(addProfileRetryProvider, [this](const auto&) { showRetry(); }));
    // Kept alive while the sheet is open.
    subscriptions_.push_back(container.listen(freeSwitchNotifierProvider, [](const auto&) {}));
    // The listeners above report later changes, so the state at opening is applied by hand.
    showFace();
    showRetry();
    // Fires during registration if the answer is already known. showPhonePanel() then appends its
    // own subscription first, which is fine because the argument is evaluated before the outer
    // push_back runs.
    subscriptions_.push_back(container.listen(
        isAndroidTvProvider,
        [this](const platform::AsyncValue<bool>& television) {
            // The value is null until the check has produced one, so the panel appears on a
            // definite yes and not while the answer is pending.
            if (television.valueOrNull() && *television.valueOrNull())
                showPhonePanel();
        },
        {.fireImmediately = true}));

    // The delay is bound to the sheet and checks visibility again, so a sheet closed within the
    // 200 ms adds nothing.
    if (args.url && !wasLoading) {
        QTimer::singleShot(200, this, [this, url = *args.url] {
            if (isVisible())
                platform::startDetached(container_.notifier(addProfileNotifierProvider).addClipboard(url));
        });
    }
}

// The free-profile switch is read once here, so the column holds either the list or a plain
// stretch for as long as the sheet lives.
QWidget* AddProfileModal::buildOptions() {
    const auto t = dialog_support::textsOf(container_);
    auto* page = new QWidget(faces_);
    // The sides' margins sit on the rows: the free-profile grid keeps its own.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    // Each tile is also recorded in fixButtons_, which resizeEvent() walks to set the heights; a
    // tile made without this helper would not follow the sheet's width.
    auto tile = [&](Glyph glyph, const QString& label, const QString& name) {
        auto* button = new FixButton(glyph, label, page);
        button->setObjectName(name);
        row->addWidget(button);
        fixButtons_.push_back(button);
        return button;
    };
    connect(tile(Glyph::contentPaste, t->common().clipboard(), u"add_from_clipboard_button"_s), &FixButton::clicked, this,
            &AddProfileModal::addFromClipboard);
    connect(tile(Glyph::description, t->common().file(), u"add_from_file_button"_s), &FixButton::clicked, this,
            &AddProfileModal::addFromFile);
    // Changes the page provider only; its listener then calls showFace(), which keeps the provider
    // and the visible page in agreement.
    connect(tile(Glyph::add, t->common().manually(), u"add_manually_button"_s), &FixButton::clicked, this,
            [this] { container_.notifier(addProfilePageNotifierProvider).goManual(); });
    // The tile row has to be item 0 of the column, as showPhonePanel() inserts at positions 1 and
    // 2.
    column->addLayout(row);
    optionsColumn_ = column;
    if (container_.read(freeSwitchNotifierProvider)) {
        freeBtns_ = new FreeBtns(container_, page);
        column->addWidget(freeBtns_, 1);
    } else {
        // Without the list, the stretch takes the spare height and keeps the help bar at the
        // bottom.
        column->addStretch();
    }

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 0, 16, 0);
    bar->addStretch();
    auto* help = material::button(t->common().help(), material::Kind::chip, Glyph::helpOutline, page);
    help->setObjectName(u"help"_s);
    connect(help, &QPushButton::clicked, this,
            [this] { platform::startDetached(container_.notifier(dialogNotifierProvider).showNoActiveProfile()); });
    bar->addWidget(help);
    column->addLayout(bar);
    return page;
}

QWidget* AddProfileModal::buildLoading() {
    const auto t = dialog_support::textsOf(container_);
    auto* page = new QWidget(faces_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    auto* label = new QLabel(t->pages().profileDetails().form().loading(), page);
    label->setObjectName(u"loadingText"_s);
    label->setFont(profile_look::font(font(), 16, 500));
    column->addWidget(label);

    retryPanel_ = new QWidget(page);
    retryPanel_->setObjectName(u"retryPanel"_s);
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    // A plain child widget doesn't paint its palette's window colour unless automatic filling is
    // on.
    retryPanel_->setAutoFillBackground(true);
    QPalette panel = retryPanel_->palette();
    panel.setColor(QPalette::Window, scheme.errorContainer);
    // The labels inside the panel inherit this text colour, so they need no palette of their own.
    panel.setColor(QPalette::WindowText, scheme.onErrorContainer);
    retryPanel_->setPalette(panel);
    auto* retryRow = new QHBoxLayout(retryPanel_);
    auto* icon = new QLabel(retryPanel_);
    icon->setPixmap(AppIcons::icon(Glyph::refresh, scheme.onErrorContainer).pixmap(20, 20));
    retryRow->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    retryFailed_ = new QLabel(retryPanel_);
    retryFailed_->setObjectName(u"retryFailed"_s);
    retryFailed_->setWordWrap(true);
    retryNext_ = new QLabel(retryPanel_);
    retryNext_->setObjectName(u"retryNext"_s);
    lines->addWidget(retryFailed_);
    lines->addWidget(retryNext_);
    retryRow->addLayout(lines, 1);
    column->addSpacing(12);
    column->addWidget(retryPanel_);

    column->addSpacing(20);
    auto* progress = new QProgressBar(page);
    // An empty range turns the bar into a busy indicator, as there is no percentage to show.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(4);
    column->addWidget(progress);
    column->addSpacing(8);
    auto* cancel = material::button(t->common().cancel(), material::Kind::text, page);
    cancel->setObjectName(u"cancel"_s);
    // Cancelling resets the add notifier and leaves the sheet open; once the notifier is no longer
    // loading, showFace() returns to the page the add was started from.
    connect(cancel, &QPushButton::clicked, this, [this] { container_.invalidate(addProfileNotifierProvider); });
    column->addWidget(cancel, 0, Qt::AlignLeading);
    column->addStretch();
    return page;
}

void AddProfileModal::showPhonePanel() {
    // The television listener can fire more than once, so an existing panel ends the call. The
    // panel and the free-profile list exclude each other.
    if (phonePanel_ || container_.read(freeSwitchNotifierProvider))
        return;
    phonePanel_ = new PhoneImportPanel(container_, options_);
    auto* panelRow = new QHBoxLayout;
    panelRow->setContentsMargins(16, 0, 16, 0);
    panelRow->addWidget(phonePanel_);
    // Goes right under the tile row. These 16 pixels are the same 16 that sheetHeightShare() adds
    // to the panel's height, so the two must change together.
    optionsColumn_->insertSpacing(1, 16);
    optionsColumn_->insertLayout(2, panelRow);
    subscriptions_.push_back(container_.listen(
        phoneImportProvider,
        [this](const std::optional<platform::AsyncValue<PhoneImportState>>& previous,
               const platform::AsyncValue<PhoneImportState>& next) {
            // Both the previous notification and its value can be absent. An empty list then
            // stands in, and all entries already present are offered for review.
            const PhoneImportState* before = previous ? previous->valueOrNull() : nullptr;
            if (const PhoneImportState* now = next.valueOrNull())
                reviewPhoneEntries(before ? before->entries : QList<PhoneEntry>(), now->entries);
        }));
    // sizeHint() now counts the panel, so the parent layout has to be told that the old hint is
    // stale.
    updateGeometry();
}

// Compares the two lists so that an entry is asked about when it appears and not again on later
// changes: from {A} to {A, B} only B is reviewed. Two entries arriving together start two separate
// reviews.
void AddProfileModal::reviewPhoneEntries(const QList<PhoneEntry>& previous, const QList<PhoneEntry>& next) {
    for (const PhoneEntry& entry : next) {
        if (!previous.contains(entry))
            platform::startDetached(reviewing(container_, this, entry));
    }
}

// Loading outranks the chosen page. An add from the manual form therefore shows the loading page
// and falls back to the form if it fails.
void AddProfileModal::showFace() {
    if (container_.read(addProfileNotifierProvider).isLoading())
        faces_->setCurrentWidget(loading_);
    else if (container_.read(addProfilePageNotifierProvider) == AddProfilePages::manual)
        faces_->setCurrentIndex(1);
    else
        faces_->setCurrentWidget(options_);
}

void AddProfileModal::showRetry() {
    const auto retry = container_.read(addProfileRetryProvider);
    retryPanel_->setVisible(retry.has_value());
    if (!retry)
        return;
    const auto t = dialog_support::textsOf(container_);
    const auto& form = t->pages().profileDetails().form();
    // The state names the coming attempt, so the failed one is one less: with next = 2 and of = 3,
    // this line reports attempt 1 and the line below announces 2 of 3.
    retryFailed_->setText(form.retrying(retry->next - 1, retry->failure.present(*t).type));
    retryNext_->setText(form.retryingNext(retry->next, retry->of));
}

// Takes the full width of the parent's window and as much height as the content needs, but at
// least 220. A 360 by 700 window with no panel or list needs 98.67 + 84 = 182.67, so the result is
// 360 by 220. Without a parent, 600 by 600 is assumed.
QSize AddProfileModal::sizeHint() const {
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const double width = window ? window->width() : 600;
    const double height = window ? window->height() : 600;
    const double phone = phonePanel_ ? phonePanel_->sizeHint().height() : 0;
    const double share = add_profile::sheetHeightShare(width, height, phone, freeBtns_ != nullptr);
    return QSize(qRound(width), qRound(std::max(share * height, 220.0)));
}

// Makes the tiles square: the row divides the width and this sets the matching height. At 600 wide
// that is 536 / 3, rounded to 179, with the large icon; at 599 it is 178 with the compact one.
void AddProfileModal::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int size = qRound(add_profile::buttonSize(width()));
    for (FixButton* button : fixButtons_) {
        button->setFixedHeight(size);
        button->setCompact(width() < 600);
    }
}

void AddProfileModal::addFromClipboard() {
    platform::startDetached(pasting(container_));
}

// Returns at once. The picker runs in the coroutine, which comes back through addFile() with the
// first path chosen.
void AddProfileModal::addFromFile() {
    platform::startDetached(pickingFile(container_, this));
}

void AddProfileModal::addFile(const QString& path) {
    platform::startDetached(addingFile(container_, this, path));
}
