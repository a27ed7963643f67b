/*
 * Builds the row of filter chips above the log list, with an optional search box and an extra
 * widget from the caller. The category and level chips hold no filter of their own: a choice goes
 * out as a signal, and the text changes when the owner calls the setter. The core level chip
 * instead writes the preference itself and follows it through a subscription. On each resize the
 * bar picks between a single row and a search box with wrapping chips below it, and rebuilds its
 * layout only when that choice changes.
 */
#include "features/log/widget/log_filter_bar.h"

#include "async/detached.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/log/model/log_level.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Lays its widgets out left to right (right to left in such layouts) and wraps to a new row when one is full.
class LogChipFlow final : public QLayout {
public:
    LogChipFlow(int spacing, int runSpacing) : spacing_(spacing), runSpacing_(runSpacing) {}
    // A layout owns its items, so a custom one has to delete them itself. The widgets behind the
    // items are not deleted here; they belong to their parent widget.
    ~LogChipFlow() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // Gives null for an index out of range, which is how Qt notices the end when it walks the
    // items.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same placement, so the height asked for and the rows laid out cannot drift
    // apart.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // The largest single item in each direction, so the bar may shrink until each chip has a row
    // of its own.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : items_)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // Walks the items once and returns the height used, moving them only when apply is set. With
    // spacing 8, run spacing 6 and width 200, chips of 90, 80 and 60, each 30 high, go to x 0 and
    // 98; the third would end at 246, so it starts a row at y 36, and the height is 66.
    int place(const QRect& rect, bool apply) const {
        int x = 0;
        int y = rect.y();
        int rowHeight = 0;
        const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        for (QLayoutItem* item : items_) {
            // Hidden widgets count as empty and take neither room nor spacing.
            if (item->isEmpty())
                continue;
            const QSize size = item->sizeHint();
            // The test for x > 0 leaves an item wider than the whole row where it is, instead of
            // putting an empty row above it.
            if (x > 0 && x + size.width() > rect.width()) {
                x = 0;
                y += rowHeight + runSpacing_;
                rowHeight = 0;
            }
            if (apply) {
                // QRect's right() is one less than x plus width, hence the 1. In a row 200 wide
                // from 0, a first chip of 90 lands at 110 when laid out from the right.
                const int left = rtl ? rect.right() + 1 - x - size.width() : rect.x() + x;
                item->setGeometry(QRect(QPoint(left, y), size));
            }
            x += size.width() + spacing_;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight - rect.y();
    }

    QList<QLayoutItem*> items_;
    int spacing_;
    int runSpacing_;
};

// The level chip offers these, each by its short name.
const QList<LoggingLevel>& offeredLevels() {
    static const QList<LoggingLevel> levels{LoggingLevel::finest, LoggingLevel::fine, LoggingLevel::info,
                                            LoggingLevel::warning, LoggingLevel::severe};
    return levels;
}

// Runs detached, so the container must outlive it; the level is taken by value for the same
// reason.
QCoro::Task<void> chooseCoreLevel(platform::ProviderContainer& container, LogLevel level) {
    const auto status = container.read(connectionNotifierProvider);
    // Taken before the update, so the notice depends on the connection as it was when the level
    // was chosen. A status that is loading or failed counts as not connected and gives no notice.
    const ConnectionStatus* current = status.hasError() || status.isLoading() ? nullptr : status.valueOrNull();
    const bool connectedOrBusy = current && !current->is<Disconnected>();
    co_await container.notifier(ConfigOptions::logLevel).update(level);
    if (connectedOrBusy) {
        container.read(inAppNotificationControllerProvider)
            ->showInfoToast(dialog_support::textsOf(container)->pages().logs().coreLogLevelMsg());
    }
}

} // namespace

// With an allLabel the menu gets an extra first entry that stands for no choice, passed around as
// an invalid QVariant. Without one, the menu holds just the items.
DropdownChip::DropdownChip(QString label, QList<Item> items, std::optional<QString> allLabel, QWidget* parent)
    : QPushButton(parent)
    , label_(std::move(label))
    , items_(std::move(items))
    , allLabel_(std::move(allLabel)) {
    material::setKind(this, material::Kind::chip);
    setIcon(AppIcons::icon(Glyph::arrowDropDown));
    // A button draws its icon on the leading side, so the chip runs against the application's
    // direction to get the arrow after the text.
    setLayoutDirection(Qt::RightToLeft == QGuiApplication::layoutDirection() ? Qt::LeftToRight : Qt::RightToLeft);
    connect(this, &QPushButton::clicked, this, &DropdownChip::openMenu);
    updateText();
}

void DropdownChip::setCurrent(const QVariant& value) {
    current_ = value;
    updateText();
}

// Starts from the label for no choice and replaces it when an item matches. A value that is not
// among the items thus shows the "all" label, or just the chip's own label when there is none.
void DropdownChip::updateText() {
    QString shown = allLabel_.value_or(QString());
    for (const Item& item : items_) {
        if (current_.isValid() && item.value == current_)
            shown = item.label;
    }
    setText(label_ + u"  "_s + shown);
}

// The menu is made anew for each opening, so its check marks follow current_, and it deletes
// itself on closing. popup() returns at once; the choice arrives later through the actions.
void DropdownChip::openMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(objectName() + u"Menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* initial = nullptr;
    if (allLabel_) {
        QAction* all = menu->addAction(*allLabel_);
        all->setCheckable(true);
        all->setChecked(!current_.isValid());
        if (!current_.isValid())
            initial = all;
        connect(all, &QAction::triggered, this, [this] { Q_EMIT chosen(QVariant()); });
    }
    for (const Item& item : items_) {
        QAction* action = menu->addAction(item.label);
        action->setCheckable(true);
        action->setChecked(current_.isValid() && item.value == current_);
        if (action->isChecked())
            initial = action;
        // The value is captured by copy because the action fires long after the loop has ended.
        connect(action, &QAction::triggered, this, [this, value = item.value] { Q_EMIT chosen(value); });
    }
    // Opens with the current choice highlighted; initial stays null when no entry matches, and
    // then nothing is.
    menu->setActiveAction(initial);
    menu->popup(mapToGlobal(QPoint(0, height())));
}

LogFilterBar::LogFilterBar(platform::ProviderContainer& container, Options options, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , trailing_(options.trailing) {
    setObjectName(u"logFilterBar"_s);
    const auto t = dialog_support::textsOf(container);
    const auto& logs = t->pages().logs();
    QList<DropdownChip::Item> categories;
    // The name serves as both label and value, and logCategoryByName turns it back into a category
    // when chosen. The "all" entry's invalid value becomes none.
    for (const LogCategory category : {LogCategory::boot, LogCategory::app, LogCategory::core})
        categories.append({logCategoryName(category), logCategoryName(category)});
    category_ = new DropdownChip(logs.category(), categories, t->common().all(), this);
    category_->setObjectName(u"categoryChip"_s);
    connect(category_, &DropdownChip::chosen, this, [this](const QVariant& value) {
        Q_EMIT categoryChosen(value.isValid() ? logCategoryByName(value.toString()) : std::nullopt);
    });
    QList<DropdownChip::Item> levels;
    // Levels are carried by their number, which the handler below looks up among all the known
    // levels to get the full level back.
    for (const LoggingLevel& level : offeredLevels())
        levels.append({level.shortName(), level.value});
    level_ = new DropdownChip(logs.level(), levels, std::nullopt, this);
    level_->setObjectName(u"levelChip"_s);
    connect(level_, &DropdownChip::chosen, this, [this](const QVariant& value) {
        for (const LoggingLevel& level : LoggingLevel::values()) {
            if (level.value == value.toInt())
                Q_EMIT levelChosen(level);
        }
    });
    if (options.coreLevelChip) {
        QList<DropdownChip::Item> coreLevels;
        for (const LogLevel level : logLevelChoices())
            coreLevels.append({enumName(level), enumName(level)});
        coreLevel_ = new DropdownChip(logs.coreLogLevel(), coreLevels, std::nullopt, this);
        coreLevel_->setObjectName(u"coreLevelChip"_s);
        // Fires at once to give the chip its first text, so coreLevel_ must already be set. Later
        // changes reach the chip the same way, including those chosen on the chip itself.
        subscriptions_.push_back(container.listen(
            ConfigOptions::logLevel, [this](const LogLevel& level) { coreLevel_->setCurrent(enumName(level)); },
            {.fireImmediately = true}));
        connect(coreLevel_, &DropdownChip::chosen, this, [this](const QVariant& value) {
            // A name that is no level is ignored. The task is detached because a signal handler
            // cannot wait for it.
            if (const auto level = enumByName<LogLevel>(value.toString()))
                platform::startDetached(chooseCoreLevel(container_, *level));
        });
    }
    if (options.searchField) {
        search_ = new QLineEdit(this);
        search_->setObjectName(u"logSearch"_s);
        search_->setPlaceholderText(t->common().filter());
        search_->addAction(AppIcons::icon(Glyph::search), QLineEdit::LeadingPosition);
        search_->setClearButtonEnabled(true);
        connect(search_, &QLineEdit::textChanged, this, &LogFilterBar::textChanged);
    }
    // Makes the bar the parent, so the caller's widget is shown in it and deleted with it.
    if (trailing_)
        trailing_->setParent(this);
    arrange(width() >= wideWidth);
}

void LogFilterBar::setCategory(std::optional<LogCategory> category) {
    category_->setCurrent(category ? QVariant(logCategoryName(*category)) : QVariant());
}

// A level that is not on offer can still be set; the chip then shows its label without a level
// name.
void LogFilterBar::setMinLevel(const LoggingLevel& level) {
    level_->setCurrent(level.value);
}

void LogFilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width() >= wideWidth);
}

void LogFilterBar::arrange(bool wide) {
    // Without a search box there is nothing to put on a line of its own, so the single row is used
    // at any width.
    if (!search_)
        wide = true;
    if (wide_ == wide)
        return;
    wide_ = wide;
    // A widget holds one layout at a time, so the old one must go before the new one is made. The
    // chips survive this because they are children of the bar, not of the layout.
    delete layout();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    QList<QWidget*> chips;
    if (trailing_)
        chips.append(trailing_);
    chips.append(category_);
    chips.append(level_);
    if (coreLevel_)
        chips.append(coreLevel_);
    if (wide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // The search box takes all the spare width. Without it, the extra widget is taken out of
        // the list here and added after the chips instead, with a stretch that keeps everything at
        // the leading edge.
        if (search_)
            row->addWidget(search_, 1);
        else
            chips.removeOne(trailing_);
        for (QWidget* chip : chips)
            row->addWidget(chip);
        if (!search_) {
            if (trailing_)
                row->addWidget(trailing_);
            row->addStretch(1);
        }
        column->addLayout(row);
    } else {
        // Reached only with a search box, since its absence forces the wide form above; the
        // pointer therefore needs no check. Here the extra widget comes first among the chips.
        column->addWidget(search_);
        auto* flow = new LogChipFlow(8, 6);
        for (QWidget* chip : chips)
            flow->addWidget(chip);
        column->addLayout(flow);
    }
}
