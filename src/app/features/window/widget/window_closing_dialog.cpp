#include "features/window/widget/window_closing_dialog.h"

#include "async/detached.h"
#include "core/preferences/preferences.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "features/shortcut/widget/arrow_keys_move_focus.h"
#include "features/window/window_notifier.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int rememberGap = 16;
constexpr int rememberFontSize = 16;

} // namespace

WindowClosingDialog::WindowClosingDialog(const WindowClosingDialogArgs&, platform::ProviderContainer& container,
                                         QWidget* parent)
    : QDialog(parent)
    , container_(container) {
    setObjectName(QStringLiteral("windowClosingDialog"));
    const auto texts = dialog_support::textsOf(container);
    const QString title = texts->dialogs().windowClosing().alertMessage();
    setWindowTitle(title);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(dialog_support::titleLabel(title, content));

    rememberRow_ = new QWidget(content);
    rememberRow_->setObjectName(QStringLiteral("rememberRow"));
    auto* row = new QHBoxLayout(rememberRow_);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(rememberGap);
    rememberBox_ = new QCheckBox(rememberRow_);
    rememberBox_->setObjectName(QStringLiteral("remember"));
    connect(rememberBox_, &QCheckBox::toggled, this, [this](bool on) { remember_ = on; });
    auto* label = new QLabel(texts->dialogs().windowClosing().remember(), rememberRow_);
    QFont font = label->font();
    font.setPixelSize(rememberFontSize);
    label->setFont(font);
    row->addWidget(rememberBox_);
    row->addWidget(label, 1);
    // A tap anywhere on the row flips the choice.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(rememberRow_);

    auto* buttons = new QDialogButtonBox(content);
    auto* closeButton = buttons->addButton(texts->common().close().toUpper(), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("close"));
    closeButton->setFlat(true);
    auto* hideButton = buttons->addButton(texts->common().hide().toUpper(), QDialogButtonBox::AcceptRole);
    hideButton->setObjectName(QStringLiteral("hide"));
    hideButton->setDefault(true);
    // Rejecting is dismissing; the buttons act on clicks only.
    disconnect(buttons, nullptr, this, nullptr);
    connect(closeButton, &QPushButton::clicked, this, [this] { closeApp(); });
    connect(hideButton, &QPushButton::clicked, this, [this] { hideApp(); });
    layout->addWidget(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new ArrowKeysMoveFocus(content, this));
}

void WindowClosingDialog::mousePressEvent(QMouseEvent* event) {
    if (rememberRow_->geometry().contains(rememberRow_->parentWidget()->mapFrom(this, event->position().toPoint()))) {
        rememberBox_->toggle();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void WindowClosingDialog::closeApp() {
    auto& container = container_;
    const bool remember = remember_;
    platform::startDetached([](platform::ProviderContainer& c, bool store) -> QCoro::Task<void> {
        if (store) {
            auto storing = c.notifier(Preferences::actionAtClose).update(ActionsAtClosing::exit);
            co_await storing;
        }
        // The quit destroys the window, and this dialog with it.
        auto quitting = c.notifier(windowNotifierProvider).exit();
        co_await quitting;
    }(container, remember));
}

void WindowClosingDialog::hideApp() {
    auto& container = container_;
    const bool remember = remember_;
    dialog_result::closeWith(this, false);
    platform::startDetached([](platform::ProviderContainer& c, bool store) -> QCoro::Task<void> {
        if (store) {
            auto storing = c.notifier(Preferences::actionAtClose).update(ActionsAtClosing::hide);
            co_await storing;
        }
        auto hiding = c.notifier(windowNotifierProvider).hide();
        co_await hiding;
    }(container, remember));
}
