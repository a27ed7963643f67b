/*
 * Edits list-valued fields of a rule on two pages, with the model and row delegate that the first
 * of them uses. A click, key or dialog answer changes nothing on screen directly: it goes to a
 * notifier, and the subscription made in the constructor brings the new values back into the
 * widgets. Both constructors subscribe last, because the callback touches widgets that must
 * already exist. Dialog answers are awaited in detached coroutines that hold the page by QPointer,
 * so an answer that comes after the page is destroyed is dropped. Generic list rows are known by
 * position alone, package rows by their package name.
 */
#include "features/route_rules/widget/generic_list_page.h"

#include "async/detached.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// --- GenericListModel ---

void GenericListModel::setValues(const QStringList& values) {
    // With an equal count, rows are compared one by one: going from [a, b] to [a, c] signals row 1
    // only, and an identical list signals nothing.
    if (values.size() == values_.size()) {
        // An edit changes one row; the view keeps its place and focus.
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (values_[i] != values[i]) {
                // Stored before the signal, since views answer dataChanged by reading data()
                // again.
                values_[i] = values[i];
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
        }
        return;
    }
    // A different count resets the model, which makes the view drop its current row. The list may
    // change only between the begin and end calls, or the view would work with a stale row count.
    beginResetModel();
    values_ = values;
    endResetModel();
}

// The list is flat: a valid parent is a row, and rows have no children.
int GenericListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(values_.size());
}

QVariant GenericListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= values_.size())
        return {};
    // The tooltip and the accessible text carry the whole value, which paint() may have cut short.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return values_[index.row()];
    return {};
}

// --- GenericListTile ---

QRect GenericListTile::removeButton(const QRect& row, bool rtl) {
    const int size = 40;
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. A row from 0 to 199
    // puts the button at 199 - 8 - 40 + 1 = 152, covering 152 to 191 and leaving 8 pixels free at
    // the end.
    const int x = rtl ? row.left() + 8 : row.right() - 8 - size + 1;
    return {x, row.top() + (row.height() - size) / 2, size, size};
}

// The height must stay rowHeight for each row: showValues() multiplies by it to size the list, and
// the view is told that its items are uniform.
QSize GenericListTile::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, rowHeight};
}

// The painter is shared with the view's other rows, so the pen, render hint and layout direction
// set here are undone by restore().
void GenericListTile::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = currentScheme(option.palette);
    const bool rtl = option.direction == Qt::RightToLeft;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        QColor layer = scheme.onSurface;
        // Focus wins over hover when a row has both, so the keyboard position stays the stronger
        // tint.
        layer.setAlphaF(option.state & QStyle::State_HasFocus ? 0.10f : 0.08f);
        painter->fillRect(option.rect, layer);
    }
    const QRect remove = removeButton(option.rect, rtl);
    AppIcons::icon(Glyph::remove, scheme.onSurfaceVariant).paint(painter, remove.adjusted(8, 8, -8, -8));
    // adjusted() takes offsets from the row's own edges, so the button's absolute position is
    // turned into one. For a row from 0 to 199 with the button at 152, the right offset is 152 - 8
    // - 199 = -55, and the text runs from 16 to 144.
    const QRect text = rtl ? option.rect.adjusted(remove.right() + 8 - option.rect.left(), 0, -16, 0)
                           : option.rect.adjusted(16, 0, remove.left() - 8 - option.rect.right(), 0);
    painter->setPen(scheme.onSurface);
    // Values are hosts, ports and patterns: always left to right, cut at the end.
    const QString value = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width());
    // The side is picked by hand from rtl below, and AlignAbsolute keeps Qt from mirroring it a
    // second time.
    painter->setLayoutDirection(Qt::LeftToRight);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), value);
    painter->restore();
}

// Tests the same rectangle that paint() draws the icon in, so the visible button and the clickable
// one cannot drift apart. The whole 40-pixel square reacts, not just the 24-pixel icon inside it.
bool GenericListTile::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    // The cast holds because only button presses and releases get past the check above.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!removeButton(option.rect, option.direction == Qt::RightToLeft).contains(mouse->position().toPoint()))
        return false;
    // Presses and releases on the button both count as handled, but removal is asked for only when
    // the left button is let go.
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
        Q_EMIT removeRequested(index.row());
    return true;
}

// --- GenericListPage ---

GenericListPage::GenericListPage(platform::ProviderContainer& container, RuleFieldId id, QWidget* parent)
    : OptionPage(container, u"genericListPage"_s, parent)
    , id_(id) {
    // Fetched before the next line declares a local of the same name, which hides texts() for the
    // rest of the constructor.
    const auto t = texts();
    const auto& texts = t->pages().settings().routing().routeRule().genericList();
    setTitle(present(id.field, *t));
    clear_ = material::iconButton(Glyph::deleteSweep, texts.clearList(), this);
    clear_->setObjectName(u"clearList"_s);
    actions()->addWidget(clear_);
    connect(clear_, &QToolButton::clicked, this, [this, title = texts.clearList(), message = texts.clearListMsg()] {
        QPointer<GenericListPage> self(this);
        // The lambda captures nothing and takes the task and the page pointer as parameters.
        // Parameters are kept in the coroutine's frame, while captures would die with the
        // temporary lambda at the first suspension. The page is tested after the await, because it
        // may be closed while the question is open.
        platform::startDetached([](QCoro::Task<bool> asking, QPointer<GenericListPage> page) -> QCoro::Task<void> {
            if (co_await asking && page)
                page->notifier().reset();
        }(container_.notifier(dialogNotifierProvider).showConfirmation(title, message), self));
    });

    model_ = new GenericListModel(this);
    list_ = new QListView(content());
    list_->setObjectName(u"values"_s);
    list_->setModel(model_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    // showValues() makes the list tall enough for its rows, so it needs no scroll bar of its own.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(true);
    // The rows on the page's own background, as the other option pages show theirs.
    list_->viewport()->setAutoFillBackground(false);
    auto* tile = new GenericListTile(list_);
    list_->setItemDelegate(tile);
    column()->addWidget(list_);
    column()->addStretch();
    // An out_of_range from remove() ends here, so a click on a row that is already gone does
    // nothing and no exception travels through Qt's signal delivery.
    connect(tile, &GenericListTile::removeRequested, this, [this](int row) {
        try {
            notifier().remove(row);
        } catch (const std::out_of_range&) {
        }
    });
    // A tap edits; so does Enter on the focused row.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { editValue(index.row()); });
    // The filter sees keys before the view does, so Enter and Delete act on the current row
    // instead of getting the view's own handling.
    list_->installEventFilter(this);

    // A child of the page rather than of content(), and in no layout here: it floats above the
    // list, and resizeEvent() places it.
    add_ = material::button(QString(), material::Kind::filled, Glyph::add, this);
    add_->setObjectName(u"addValue"_s);
    // The visible text is empty while there are values, so the name for screen readers is set
    // separately.
    add_->setAccessibleName(texts.addNew());
    add_->setToolTip(texts.addNew());
    add_->setIconSize(QSize(24, 24));
    connect(add_, &QPushButton::clicked, this, [this] { addNewValue(); });
    // fireImmediately runs showValues() from here, which uses the model, the list and both
    // buttons, so this has to follow their creation.
    keep(container.listen(genericListNotifierProvider(id_), [this](const QStringList& values) { showValues(values); },
                          {.fireImmediately = true}));
}

// Handled keys return true and go no further. Without a current row, Enter and Delete fall through
// like other keys.
bool GenericListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list_->currentIndex().isValid()) {
            editValue(list_->currentIndex().row());
            return true;
        }
        if (key == Qt::Key_Delete && list_->currentIndex().isValid()) {
            notifier().remove(list_->currentIndex().row());
            return true;
        }
    }
    return OptionPage::eventFilter(watched, event);
}

GenericListNotifier& GenericListPage::notifier() const {
    return container_.notifier(genericListNotifierProvider(id_));
}

// Brings the widgets in line with the values, on opening and after each change the provider
// reports.
void GenericListPage::showValues(const QStringList& values) {
    model_->setValues(values);
    // Three values give 3 * 48 + 88 = 232 pixels. The 88 below the rows is more than the 72 the
    // round add button takes up at the page's bottom edge (56 high plus a margin of 16).
    list_->setFixedHeight(int(values.size()) * GenericListTile::rowHeight + 88);
    // An empty list is no box at all: the page offers "Add new value" alone.
    list_->setVisible(!values.isEmpty());
    clear_->setEnabled(!values.isEmpty());
    // A round plus while there are values; a wide "Add new value" on an empty list.
    const QString label = texts()->pages().settings().routing().routeRule().genericList().addNew();
    // The text has to be set before sizeHint() is asked for below, since the hint is measured from
    // it.
    add_->setText(values.isEmpty() ? label : QString());
    if (values.isEmpty())
        add_->setFixedSize(add_->sizeHint().expandedTo(QSize(160, 56)));
    else
        add_->setFixedSize(56, 56);
    // Changing the button's size does not resize the page, so Qt sends no resize event. Calling
    // the handler with an unchanged size moves the button back to its corner.
    QResizeEvent resize(size(), size());
    resizeEvent(&resize);
}

void GenericListPage::resizeEvent(QResizeEvent* event) {
    OptionPage::resizeEvent(event);
    // The button sits 16 pixels from the trailing edge: on a page 400 wide, the round one gets x =
    // 400 - 56 - 16 = 328, and right to left it gets 16.
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - add_->width() - 16;
    add_->move(x, height() - add_->height() - 16);
    add_->raise();
}

// Adds only when the dialog gives a text and the page still exists. The field's own validator is
// handed to the dialog.
void GenericListPage::addNewValue() {
    const auto t = texts();
    QPointer<GenericListPage> self(this);
    platform::startDetached([](QCoro::Task<std::optional<QString>> asking, QPointer<GenericListPage> page) -> QCoro::Task<void> {
        const auto text = co_await asking;
        if (text && page)
            page->notifier().add(*text);
    }(container_.notifier(dialogNotifierProvider)
          .showSettingText(t->pages().settings().routing().routeRule().genericList().addNew(), validator(id_.field, *t)),
                               self));
}

// An index outside the current values, such as -1, opens no dialog. The range can change before
// the answer comes, so update() may still throw and is caught.
void GenericListPage::editValue(int index) {
    const auto values = container_.read(genericListNotifierProvider(id_));
    if (index < 0 || index >= values.size())
        return;
    const auto t = texts();
    QPointer<GenericListPage> self(this);
    platform::startDetached([](QCoro::Task<std::optional<QString>> asking, QPointer<GenericListPage> page,
                               int at) -> QCoro::Task<void> {
        const auto text = co_await asking;
        if (!text || !page)
            co_return;
        try {
            page->notifier().update(at, *text);
        } catch (const std::out_of_range&) {
            // The value went while the dialog was open.
        }
    }(container_.notifier(dialogNotifierProvider)
          .showSettingText(t->pages().settings().routing().routeRule().genericList().update(),
                           validator(id_.field, *t), values[index]),
                               self, index));
}

// --- PackageNamesPage ---

PackageNamesPage::PackageNamesPage(platform::ProviderContainer& container, RuleId id, QWidget* parent)
    : OptionPage(container, u"packageNamesPage"_s, parent)
    , id_(id) {
    const auto t = texts();
    const auto& apps = t->pages().settings().routing().appBasedRouting();
    setTitle(present(RuleEnum::packageName, *t));
    auto* searchButton = material::iconButton(Glyph::search, t->dialogs().keepTags().search(), this);
    searchButton->setObjectName(u"search"_s);
    actions()->addWidget(searchButton);
    auto* menu = new QMenu(this);
    // Only the rule is changed here. The subscription at the end of the constructor then unticks
    // the rows and disables this action.
    auto* clearAll = menu->addAction(apps.options().clearAllSelections(), this, [this] {
        container_.notifier(ruleNotifierProvider(id_)).update(QStringList(), RuleEnum::packageName);
    });
    clearAll->setObjectName(u"clearAllSelections"_s);
    auto* more = material::iconButton(Glyph::moreVert, t->common().showMore(), this);
    more->setMenu(menu);
    more->setPopupMode(QToolButton::InstantPopup);
    actions()->addWidget(more);

    search_ = new QLineEdit(content());
    search_->setObjectName(u"searchField"_s);
    search_->setPlaceholderText(t->dialogs().keepTags().search() + u"..."_s);
    search_->setVisible(false);
    column()->addWidget(search_);
    connect(searchButton, &QToolButton::clicked, this, [this] {
        const bool searching = !search_->isVisible();
        search_->setVisible(searching);
        // Clearing the field while hiding it fires textChanged, so filter() runs and rows hidden
        // by the search come back.
        if (searching)
            search_->setFocus();
        else
            search_->clear();
    });
    connect(search_, &QLineEdit::textChanged, this, [this] { filter(); });
    auto* hide = material::button(apps.hideSysApps(), material::Kind::chip, this);
    hide->setObjectName(u"hideSysApps"_s);
    hide->setCheckable(true);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(16, 8, 16, 8);
    strip->addWidget(hide);
    strip->addStretch();
    column()->addLayout(strip);
    rowsBox_ = new QWidget(content());
    auto* rows = new QVBoxLayout(rowsBox_);
    rows->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(rowsBox_);
    column()->addStretch();

    // If the read throws, opening_ stays empty and the page has no rows.
    try {
        opening_ = rule_fields::textList(container.read(ruleNotifierProvider(id_)).rule, RuleEnum::packageName);
    } catch (...) {
    }
    // Rows keep the opening order, so ticking does not move them.
    for (const auto& package : opening_) {
        auto* row = new QCheckBox(package + u"\n"_s + apps.notInstalled(), rowsBox_);
        row->setObjectName(package);
        // setSelection() and filter() go by this property, because the label also holds a second
        // line that is not part of the name.
        row->setProperty("package", package);
        rows->addWidget(row);
        // clicked comes from the user only. The setChecked() calls in setSelection() do not emit
        // it, so a refresh cannot write back to the rule.
        connect(row, &QCheckBox::clicked, this, [this, package](bool on) {
            // Read afresh on each click, so changes made since the page opened are kept. Unticking
            // a in [a, b] and ticking it again gives [b, a]: the rule's order changes while the
            // rows stay put.
            auto selection = rule_fields::textList(container_.read(ruleNotifierProvider(id_)).rule, RuleEnum::packageName);
            if (on)
                selection.append(package);
            else
                selection.removeAll(package);
            container_.notifier(ruleNotifierProvider(id_)).update(selection, RuleEnum::packageName);
        });
    }
    // Subscribed after the rows are built, so that the immediate first call can tick them.
    keep(container.listen(
        ruleNotifierProvider(id_),
        [this, clearAll](const WorkingRule& working) {
            const auto selection = rule_fields::textList(working.rule, RuleEnum::packageName);
            clearAll->setEnabled(!selection.isEmpty());
            setSelection(selection);
        },
        {.fireImmediately = true}));
}

QList<QCheckBox*> PackageNamesPage::rows() const {
    return rowsBox_->findChildren<QCheckBox*>();
}

// Rows missing from the selection are unticked. A selected package that was not there on opening
// has no row and shows nowhere.
void PackageNamesPage::setSelection(const QStringList& selection) {
    for (auto* row : rows())
        row->setChecked(selection.contains(row->property("package").toString()));
}

// Matches a part of the package name, ignoring case and outer spaces: " Mail " finds
// org.example.mail. Hidden rows keep their ticks, and an empty query shows them all.
void PackageNamesPage::filter() {
    const QString query = search_->text().trimmed().toLower();
    for (auto* row : rows())
        row->setVisible(query.isEmpty() || row->property("package").toString().toLower().contains(query));
}
