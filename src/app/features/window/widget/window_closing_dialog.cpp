/*
 * Builds the closing question and carries out its answer. The check box's toggled signal feeds
 * remember_, which either button reads when clicked; both then start the same detached coroutine,
 * which stores the choice before it acts. Hiding closes the dialog first, while quitting leaves it
 * open until the window goes.
 */
#include "features/window/widget/window_closing_dialog.h"

#include "async/detached.h"
#include "core/preferences/preferences.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "features/shortcut/widget/arrow_keys_move_focus.h"
#include "features/window/window_notifier.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

constexpr int rememberGap = 16;

} // namespace

WindowClosingDialog::WindowClosingDialog(const WindowClosingDialogArgs&, platform::ProviderContainer& container,
                                         QWidget* parent)
    : QDialog(parent)
    , container_(container) {
    setObjectName(QStringLiteral("windowClosingDialog"));
    const auto texts = dialog_support::textsOf(container);
    DialogFrame frame(this, texts->dialogs().windowClosing().alertMessage());

    rememberRow_ = new QWidget;
    rememberRow_->setObjectName(QStringLiteral("rememberRow"));
    auto* row = new QHBoxLayout(rememberRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rememberGap);
    rememberBox_ = new QCheckBox(rememberRow_);
    rememberBox_->setObjectName(QStringLiteral("remember"));
    // The single place remember_ changes, so a click on the box and a press elsewhere on the row
    // end in the same state.
    connect(rememberBox_, &QCheckBox::toggled, this, [this](bool on) { remember_ = on; });
    // The body text of every dialog.
    auto* label = DialogFrame::bodyText(texts->dialogs().windowClosing().remember());
    label->setParent(rememberRow_);
    // A tap anywhere on the row, its label included, flips the choice.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(rememberBox_);
    row->addWidget(label, 1);
    frame.addBody(new ArrowKeysMoveFocus(rememberRow_));

    auto* closeButton =
        frame.addButton(texts->common().close(), material::Kind::text, QStringLiteral("close"));
    auto* hideButton = frame.addButton(texts->common().hide(), material::Kind::filled, QStringLiteral("hide"));
    hideButton->setDefault(true);
    connect(closeButton, &QPushButton::clicked, this, [this] { closeApp(); });
    connect(hideButton, &QPushButton::clicked, this, [this] { hideApp(); });
    // Focus starts on the check box while Hide is the default button, so Enter there hides the
    // window and Space flips the box.
    rememberBox_->setFocus();
}

// Gets presses that no child widget accepted. The check box handles its own clicks, so they do not
// arrive here and flip the choice twice.
void WindowClosingDialog::mousePressEvent(QMouseEvent* event) {
    if (rememberRow_->rect().contains(rememberRow_->mapFrom(this, event->position().toPoint()))) {
        rememberBox_->toggle();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

namespace {

// Stores the choice when it is to be remembered, then quits or hides.
QCoro::Task<void> actOnClose(platform::ProviderContainer& container, ActionsAtClosing action, bool remember) {
    if (remember) {
        // Awaited before acting, because quitting ends the program and would cut off a store still
        // under way.
        auto storing = container.notifier(Preferences::actionAtClose).update(action);
        co_await storing;
    }
    auto& window = container.notifier(windowNotifierProvider);
    auto acting = action == ActionsAtClosing::exit ? window.exit() : window.hideOrQuit();
    co_await acting;
}

} // namespace

void WindowClosingDialog::closeApp() {
    // The quit destroys the window, and this dialog with it.
    platform::startDetached(actOnClose(container_, ActionsAtClosing::exit, remember_));
}

void WindowClosingDialog::hideApp() {
    // Both values are copied out before closing, so the coroutine needs nothing from the dialog
    // afterwards.
    auto& container = container_;
    const bool remember = remember_;
    dialog_result::closeWith(this, false);
    platform::startDetached(actOnClose(container, ActionsAtClosing::hide, remember));
}
