/*
 * Shows destinations as a column of checkable buttons in an exclusive group. A destination's
 * position is also its place in buttons_, its id in the group and its row in the layout, so a
 * clicked id can be passed on as the index. setDestinations builds the buttons, after which
 * setCurrentIndex marks one; labels and compactness can change without rebuilding them.
 */
#include "widgets/navigation_rail.h"

#include <QButtonGroup>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform {

namespace {
constexpr int railWidth = 80;
constexpr int compactWidth = 56;
} // namespace

NavigationRail::NavigationRail(QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
    , group_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("rail"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    layout_->setContentsMargins(4, 12, 4, 12);
    layout_->setSpacing(4);
    // The stretch stays last in the layout and pushes the buttons to the top.
    layout_->addStretch();
    group_->setExclusive(true);
    // idClicked comes from clicks, not from setChecked, so setCurrentIndex does not emit
    // destinationSelected.
    connect(group_, &QButtonGroup::idClicked, this, &NavigationRail::destinationSelected);
    setFixedWidth(railWidth);
}

void NavigationRail::styleButton(QToolButton* button) const {
    button->setToolButtonStyle(compact_ ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(compact_ ? 44 : 60);
}

// The new buttons start unchecked, so the caller must set the current index again afterwards.
void NavigationRail::setDestinations(const std::vector<Destination>& destinations) {
    for (auto* button : buttons_) {
        group_->removeButton(button);
        delete button;
    }
    buttons_.clear();
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        const auto& destination = destinations[i];
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("rail_") + destination.key);
        button->setText(destination.label);
        button->setToolTip(destination.label);
        button->setIcon(destination.icon);
        styleButton(button);
        group_->addButton(button, int(i));
        // Inserting at i keeps the button above the stretch.
        layout_->insertWidget(int(i), button);
        buttons_.push_back(button);
    }
}

void NavigationRail::setLabels(const QStringList& labels) {
    // Stops at the shorter list: with four buttons and three labels, the fourth button keeps its
    // text.
    for (std::size_t i = 0; i < buttons_.size() && i < std::size_t(labels.size()); ++i) {
        buttons_[i]->setText(labels.at(qsizetype(i)));
        buttons_[i]->setToolTip(labels.at(qsizetype(i)));
    }
}

void NavigationRail::setCurrentIndex(int index) {
    if (auto* current = button(index)) {
        current->setChecked(true);
        return;
    }
    // No destination is current (outside the shell): nothing is checked.
    group_->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so this loop works only
    // while exclusivity is off.
    for (auto* other : buttons_)
        other->setChecked(false);
    group_->setExclusive(true);
}

int NavigationRail::currentIndex() const {
    // Gives -1 when nothing is checked.
    return group_->checkedId();
}

QToolButton* NavigationRail::button(int index) const {
    return index >= 0 && index < count() ? buttons_[std::size_t(index)] : nullptr;
}

void NavigationRail::setCompact(bool compact) {
    if (compact_ == compact)
        return;
    compact_ = compact;
    setFixedWidth(compact ? compactWidth : railWidth);
    for (auto* button : buttons_)
        styleButton(button);
}

void NavigationRail::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The divider on the trailing edge.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // The last pixel column is width() - 1, so 79 at the full width of 80; right-to-left puts the
    // divider at 0.
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
    painter.drawLine(x, 0, x, height());
}

} // namespace platform
