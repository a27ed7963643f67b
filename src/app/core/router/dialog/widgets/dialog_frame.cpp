/*
 * Stacks a dialog's parts in one column: optional icon, optional heading, body, button row. The
 * constructor places the body and button layouts while they are still empty, so addBody and
 * addButton may be called in either order. The widgets and layouts end up owned by the dialog,
 * which lets a DialogFrame be a local variable that dies before the dialog is shown.
 */
#include "core/router/dialog/widgets/dialog_frame.h"

#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

DialogFrame::DialogFrame(QDialog* dialog, const QString& title, std::optional<Glyph> icon)
    : dialog_(dialog)
    , layout_(new QVBoxLayout(dialog))
    , body_(new QVBoxLayout)
    , buttons_(new QHBoxLayout) {
    layout_->setContentsMargins(24, 24, 24, 20);
    layout_->setSpacing(16);
    // Ties the dialog's own size limits to those of its content, so the widths set in addBody
    // bound the window too.
    layout_->setSizeConstraint(QLayout::SetMinAndMaxSize);
    if (icon) {
        auto* glyph = new QLabel(dialog);
        glyph->setObjectName(QStringLiteral("icon"));
        // At a pixel ratio of 2 the pixmap holds 48 x 48 pixels but still takes up 24 x 24.
        glyph->setPixmap(AppIcons::icon(*icon, IconRole::primary).pixmap(QSize(24, 24), dialog->devicePixelRatioF()));
        glyph->setAlignment(Qt::AlignCenter);
        layout_->addWidget(glyph);
    }
    if (!title.isEmpty()) {
        dialog->setWindowTitle(title);
        auto* heading = dialog_support::titleLabel(title, dialog);
        if (icon)
            heading->setAlignment(Qt::AlignCenter);
        layout_->addWidget(heading);
    }
    body_->setSpacing(12);
    layout_->addLayout(body_);
    buttons_->setSpacing(8);
    buttons_->addStretch();
    layout_->addLayout(buttons_);
}

void DialogFrame::addBody(QWidget* content, bool scrollable, int minWidth, int maxWidth) {
    QWidget* shown = content;
    if (scrollable) {
        auto* scroll = new QScrollArea(dialog_);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        // Must follow setWidget, which turns the content's background filling on.
        content->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        shown = scroll;
    }
    // The limits go on the outer widget, which is the scroll area when there is one.
    shown->setMinimumWidth(minWidth);
    shown->setMaximumWidth(maxWidth);
    body_->addWidget(shown);
}

QLabel* DialogFrame::bodyText(const QString& text, bool selectable) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("message"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText); // on-surface-variant, the body colour of dialogs
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QPushButton* DialogFrame::addButton(const QString& text, material::Kind kind, const QString& objectName) {
    auto* button = material::button(text, kind, dialog_);
    button->setObjectName(objectName);
    // Keeps Enter from pressing whichever button has the focus; callers choose one with
    // setDefault.
    button->setAutoDefault(false);
    buttons_->addWidget(button);
    return button;
}
