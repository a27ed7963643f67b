/*
 * Builds the page that explains why the database could not be used and turns the user's answer
 * into a callback. The error is first reduced to a variant, and the texts and the pair of buttons
 * follow from it. Damaged data offers copying the error and wiping; data from a newer version
 * offers wiping and the download page; the remaining variants offer copying the error and trying
 * again. Wiping passes through a separate question, while trying again runs the same callback at
 * once.
 */
#include "core/db/widget/db_error_prompt.h"

#include "core/db/db_exceptions.h"
#include "core/model/error_text.h"
#include "core/theme/widget/material_controls.h"
#include "gen/translations.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Maps each database problem to the variant of the same name. There is no default case, so a
// compiler that checks enum switches can point out a problem added later without a page of its
// own. `broken` leaves the switch and shares the last return, which also catches a value outside
// the enumerators.
DbErrorPrompt::Variant variantOf(const platform::Error& error) {
    switch (dbProblemOf(error.exception)) {
    case DbProblem::newer:
        return DbErrorPrompt::Variant::newer;
    case DbProblem::inUse:
        return DbErrorPrompt::Variant::inUse;
    case DbProblem::notAFile:
        return DbErrorPrompt::Variant::notAFile;
    case DbProblem::notWritable:
        return DbErrorPrompt::Variant::notWritable;
    case DbProblem::noCopy:
        return DbErrorPrompt::Variant::noCopy;
    case DbProblem::noSalvage:
        return DbErrorPrompt::Variant::noSalvage;
    case DbProblem::broken:
        break;
    }
    return DbErrorPrompt::Variant::broken;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent,
                    material::Kind kind = material::Kind::outlined) {
    auto* result = material::button(text, kind, parent);
    result->setObjectName(name);
    // Qt turns auto-default on for push buttons inside a dialog, where a focused one then answers
    // Return. Off here, so that only an explicit setDefault marks a button.
    result->setAutoDefault(false);
    return result;
}

} // namespace

QUrl DbErrorPrompt::latestReleaseUrl() {
    return QUrl(QStringLiteral("https://korvane.app/releases/latest"));
}

// The texts end up as strings in members and labels, so neither `texts` nor `error` has to outlive
// the constructor. An empty `openLink` is replaced in the initialiser, which is why the download
// click can call it unchecked; `onWipe` may stay empty and is tested before it is called.
DbErrorPrompt::DbErrorPrompt(const Translations& texts, const platform::Error& error, std::function<void()> onWipe,
                             LinkOpener openLink, QWidget* parent)
    : QWidget(parent)
    , variant_(variantOf(error))
    , cancelText_(texts.common().cancel())
    , onWipe_(std::move(onWipe))
    , openLink_(openLink ? std::move(openLink) : LinkOpener([](const QUrl& url) { QDesktopServices::openUrl(url); })) {
    setObjectName(QStringLiteral("dbErrorPrompt"));
    const auto& broken = texts.dialogs().dbBroken();
    const auto& newer = texts.dialogs().dbNewerThanApp();
    const auto& inUse = texts.dialogs().dbInUse();
    const auto& notAFile = texts.dialogs().dbNotAFile();
    const auto& notWritable = texts.dialogs().dbNotWritable();
    const auto& noCopy = texts.dialogs().dbNoCopy();
    const auto& noSalvage = texts.dialogs().dbNoSalvage();
    const bool isBroken = variant_ == Variant::broken;
    // Holds for inUse, notAFile, notWritable, noCopy and noSalvage. It is defined by exclusion: a
    // variant added to the enum later gets the try-again buttons unless it is excluded here, and
    // the texts of `newer` unless it gets a branch below.
    const bool canRetry = variant_ != Variant::broken && variant_ != Variant::newer;
    // The variants that can retry also take the texts of `newer` in these four choices. Their
    // title and message are replaced just below; their wipe texts stay but are not shown, because
    // none of their buttons leads to confirmWipe.
    wipeText_ = isBroken ? broken.wipeData() : newer.deleteData();
    confirmText_ = isBroken ? broken.wipeConfirm() : newer.deleteConfirm();
    QString titleText = isBroken ? broken.title() : newer.title();
    QString messageText = isBroken ? broken.msg() : newer.msg();
    if (variant_ == Variant::inUse) {
        titleText = inUse.title();
        messageText = inUse.msg();
    } else if (variant_ == Variant::notAFile) {
        titleText = notAFile.title();
        messageText = notAFile.msg();
    } else if (variant_ == Variant::notWritable) {
        titleText = notWritable.title();
        messageText = notWritable.msg();
    } else if (variant_ == Variant::noCopy) {
        titleText = noCopy.title();
        messageText = noCopy.msg();
    } else if (variant_ == Variant::noSalvage) {
        titleText = noSalvage.title();
        messageText = noSalvage.msg();
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // In a window lower than the alert the page scrolls, so the buttons at its end stay reachable.
    auto* scroll = new QScrollArea(this);
    // Lets the page grow to the size of the viewport; without it the page would keep its own size
    // hint and the stretches would have no room to centre the alert in.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addStretch();
    auto* alert = new QFrame(page);
    alert->setObjectName(QStringLiteral("alert"));
    material::setKind(alert, material::Kind::card);
    auto* box = new QVBoxLayout(alert);
    box->setContentsMargins(24, 24, 24, 24);
    box->setSpacing(16);
    // The 48 is the layout's left and right margin of 24 each, so the content itself may reach
    // maxContentWidth: 480 + 48 = 528 for the whole frame.
    alert->setMaximumWidth(maxContentWidth + 48);
    // As wide as the window allows up to its maximum; the height follows the wrapped texts at that width.
    alert->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* icon = new QLabel(alert);
    icon->setObjectName(QStringLiteral("icon"));
    // The size is in logical pixels and the ratio makes the image sharp: at a ratio of 2, the 32 x
    // 32 icon is drawn with 64 x 64 pixels. The ratio is read once, when the page is built.
    icon->setPixmap(AppIcons::icon(Glyph::warningAmber, IconRole::error).pixmap(QSize(32, 32), devicePixelRatioF()));
    box->addWidget(icon, 0, Qt::AlignHCenter);

    auto* title = new QLabel(titleText, alert);
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    // Scaled from the label's own font, so the title follows the desktop's text size: 10 points
    // become 14.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    box->addWidget(title);

    auto* message = new QLabel(messageText, alert);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    box->addWidget(message);

    QString errorText;
    // Together the two flags mean every variant but `newer`, whose page shows no error text and
    // has no copy button.
    if (isBroken || canRetry) {
        errorText = ::errorText(error.exception);
        auto* details = new QPlainTextEdit(errorText, alert);
        details->setObjectName(QStringLiteral("errorText"));
        details->setReadOnly(true);
        details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Sized from the application's default font rather than from the fixed one, whose own size
        // may differ: with a default of 10 points the details get 8.5.
        mono.setPointSizeF(QFont().pointSizeF() * 0.85);
        details->setFont(mono);
        // A long error scrolls inside its own box instead of pushing the buttons down.
        details->setMaximumHeight(maxErrorHeight);
        box->addWidget(details);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    if (canRetry) {
        first = button(broken.copyError(), QStringLiteral("copyError"), alert);
        second = button(inUse.tryAgain(), QStringLiteral("tryAgain"), alert, material::Kind::filled);
        // The lambda holds its own copy of the text, since the local is gone by the time of the
        // click. Passing `this` as context ends the connection together with the page.
        connect(first, &QPushButton::clicked, this, [errorText] { QGuiApplication::clipboard()->setText(errorText); });
        // No question is asked here, unlike for a wipe: the click goes straight to the callback.
        connect(second, &QPushButton::clicked, this, [this] {
            if (onWipe_)
                onWipe_();
        });
    } else if (isBroken) {
        first = button(broken.copyError(), QStringLiteral("copyError"), alert);
        second = button(wipeText_, QStringLiteral("wipeData"), alert, material::Kind::danger);
        connect(first, &QPushButton::clicked, this, [errorText] { QGuiApplication::clipboard()->setText(errorText); });
        // The click only opens the question; the callback waits for its answer.
        connect(second, &QPushButton::clicked, this, [this] { confirmWipe(); });
    } else {
        first = button(wipeText_, QStringLiteral("wipeData"), alert);
        second = button(newer.downloadLatest(), QStringLiteral("downloadLatest"), alert, material::Kind::filled);
        connect(first, &QPushButton::clicked, this, [this] { confirmWipe(); });
        connect(second, &QPushButton::clicked, this, [this] { openLink_(latestReleaseUrl()); });
    }
    // The prominent one.
    second->setDefault(true);
    buttons->addWidget(first);
    buttons->addWidget(second);
    box->addLayout(buttons);

    // Centred by stretches, not by an alignment: a box layout gives an aligned item its size hint and ignores
    // the height its wrapped labels need at the width it really gets, which cut the texts.
    auto* row = new QHBoxLayout;
    // The alert's factor of 1000 against 1 on each side gives it nearly the whole row until it
    // reaches its maximum width; what is left is then shared by the two stretches. In a row of
    // 1002 pixels the alert stops at 528 and about 237 remain on either side.
    row->addStretch(1);
    row->addWidget(alert, 1000);
    row->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch();
    // Comes last because Qt wants the page's layout in place before the scroll area takes the page
    // over. From here the scroll area owns it.
    scroll->setWidget(page);
}

// Asks before wiping and returns at once; the answer arrives later through the `finished` signal.
// Each call makes a new dialog, which deletes itself when closed.
void DbErrorPrompt::confirmWipe() {
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("wipeConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(wipeText_);
    dialog->setText(wipeText_);
    dialog->setInformativeText(confirmText_);
    // Both buttons have to be added before they can be named as the default and the escape button,
    // and the pointer to the wipe button is kept to recognise the answer.
    auto* cancel = dialog->addButton(cancelText_, QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* wipe = dialog->addButton(wipeText_, QMessageBox::AcceptRole);
    wipe->setObjectName(QStringLiteral("confirm"));
    material::setKind(cancel, material::Kind::text);
    material::setKind(wipe, material::Kind::danger);
    // Return keeps the data: the wipe takes a deliberate click.
    dialog->setDefaultButton(cancel);
    // Escape, and closing the dialog from its title bar, then count as a click on cancel.
    dialog->setEscapeButton(cancel);
    // A message box sizes itself to its title line and squeezes the question: give the text a dialog's width.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addItem(new QSpacerItem(confirmTextWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    // The clicked button is compared rather than the result code, since for buttons added with a
    // text of their own that code is no standard button value.
    connect(dialog, &QMessageBox::finished, this, [this, dialog, wipe] {
        // Any way of closing but the wipe button is a no.
        if (dialog->clickedButton() == wipe && onWipe_)
            onWipe_();
    });
    // Shows the dialog without a nested event loop, unlike exec(), so the caller's click handler
    // finishes first.
    dialog->open();
}
