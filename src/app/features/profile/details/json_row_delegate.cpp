/*
 * Draws a JSON document as a list of rows and turns mouse and keyboard input into changes of the
 * model. One layout per row, from layoutOf, serves painting, hit testing, the tooltip, editor
 * placement and menu positions, so what is drawn and what is clicked stay in step. Input on a row
 * calls a model operation, opens a menu, or opens a line field through editField. The pending
 * field has to be set before an editor is created; after that the editor carries the choice
 * itself. Work that waits for a menu or the event loop holds a persistent index, since rows can
 * move or vanish meanwhile.
 */
#include "features/profile/details/json_row_delegate.h"

#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"
#include "features/profile/editor/editor_templates.h"
#include "features/profile/editor/json_text.h"
#include "features/profile/editor/node_menu.h"
#include "features/profile/widget/profile_look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QStyleOptionButton>

using namespace Qt::StringLiterals;

namespace {

// A row whose own key equals this text opens its key editor empty, so the user types a name
// without deleting this one first.
constexpr const char* newKey = "new_key_added";
// A painted value longer than this is cut with an ellipsis; its editor shows it whole.
constexpr int maxPaintedValue = 600;
// Room around a measured text, so that rounding between measuring and painting never cuts it.
constexpr int textSlack = 6;

json_row::RowKind rowKind(JsonTreeModel::Kind kind) {
    switch (kind) {
    case JsonTreeModel::Kind::object:
        return json_row::RowKind::object;
    case JsonTreeModel::Kind::list:
        return json_row::RowKind::list;
    case JsonTreeModel::Kind::value:
        break;
    }
    return json_row::RowKind::value;
}

// The last path element is a string only for a member of an object; for anything else get_if gives
// null and the answer is false. The path must not be empty.
bool isNewKey(const JsonTreeModel::Row& row) {
    const auto* key = std::get_if<std::string>(&row.path.back());
    return key && *key == newKey;
}

} // namespace

JsonRowDelegate::JsonRowDelegate(JsonTreeModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , model_(model) {}

// Only the style strategy comes from the base font; the size is fixed at 14 pixels. Measuring,
// painting and the line field all take their monospaced font from here, so their widths agree.
QFont JsonRowDelegate::monoFont(const QFont& base) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    mono.setStyleStrategy(base.styleStrategy());
    return mono;
}

// Booleans are ruled out before the path is looked up, because they are shown as a check box and
// toggled directly. An empty result therefore means a container, a boolean, or a path without
// choices.
std::optional<QStringList> JsonRowDelegate::choicesOf(int row) const {
    const auto& r = model_->row(row);
    if (r.kind != JsonTreeModel::Kind::value || r.value->is_boolean())
        return std::nullopt;
    return editor_templates::valueChoices(json_editor::dottedPath(r.path));
}

// Fills only the parts the row shows: key, colon and value for a value row, key and summary for a
// container. Both layoutOf and paint read their texts here, so the text measured is the text
// drawn.
JsonRowDelegate::Texts JsonRowDelegate::textsOf(int row) const {
    const auto& r = model_->row(row);
    Texts texts;
    texts.key = json_editor::elementText(r.path.back());
    if (r.kind == JsonTreeModel::Kind::value) {
        texts.colon = u" :"_s;
        texts.value = r.value->is_boolean() ? (r.value->get<bool>() ? u"true"_s : u"false"_s)
                                            : json_editor::displayText(*r.value);
    } else if (r.kind == JsonTreeModel::Kind::list) {
        // A list with three elements reads [3], whether it is open or closed.
        texts.summary = u"["_s + QString::number(r.value->size()) + u"]"_s;
    } else {
        texts.summary = json_editor::childSummary(*r.value, r.expanded);
    }
    return texts;
}

// The rectangles are relative to the row's top left corner, so each caller shifts them by the
// row's position or brings the mouse point into the row. The font has to be the one the row is
// painted with, or clicks and drawing drift apart.
json_row::RowLayout JsonRowDelegate::layoutOf(int row, const QFont& font) const {
    const auto& r = model_->row(row);
    const QFontMetrics mono(monoFont(font));
    const QFontMetrics plain(font);
    const Texts texts = textsOf(row);
    json_row::RowInput input;
    input.kind = rowKind(r.kind);
    input.depth = r.depth;
    // Indexes of list elements are measured in the plain font and member keys in the monospaced
    // one, the same split paint makes. A key measuring 50 pixels asks for 56, unless the minimum
    // field width is larger.
    input.keyWidth =
        std::max(json_row::minFieldWidth, (r.parentIsList ? plain : mono).horizontalAdvance(texts.key) + textSlack);
    // The order of the cases matters: an empty string that has choices is sized as a drop-down,
    // not as an empty value. A boolean is a 16 pixel box, a 4 pixel gap, its text and the slack,
    // so a 30 pixel text gives 56. A drop-down keeps 20 pixels for its arrow. Other values stop at
    // maxPaintedValue: a text of 900 pixels gets 600.
    if (r.kind == JsonTreeModel::Kind::value) {
        input.colonWidth = plain.horizontalAdvance(texts.colon);
        if (r.value->is_boolean())
            input.valueWidth = 16 + 4 + plain.horizontalAdvance(texts.value) + textSlack;
        else if (choicesOf(row))
            input.valueWidth = plain.horizontalAdvance(texts.value) + 20 + textSlack;
        else if (r.value->is_string() && r.value->get_ref<const std::string&>().empty())
            input.valueWidth = json_row::emptyValueWidth;
        else
            input.valueWidth = std::max(json_row::minFieldWidth,
                                        std::min(maxPaintedValue, mono.horizontalAdvance(texts.value) + textSlack));
    } else {
        input.summaryWidth = plain.horizontalAdvance(texts.summary) + textSlack;
    }
    return json_row::layoutRow(input);
}

bool JsonRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    // The event position is in viewport coordinates, so the button's rectangle is moved to the
    // row's place before the test. Elsewhere on the row the base class decides what to show.
    if (event->type() == QEvent::ToolTip && index.isValid() &&
        layoutOf(index.row(), option.font).menu.translated(option.rect.topLeft()).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), u"Add new object"_s, view->viewport());
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// The width differs from row to row with depth and text, while the height is the same for every
// row.
QSize JsonRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {layoutOf(index.row(), option.font).width, json_row::rowHeight};
}

void JsonRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const auto& r = model_->row(row);
    const ColorScheme scheme = currentScheme(option.palette);
    const Texts texts = textsOf(row);
    const auto layout = layoutOf(row, option.font);
    const QPoint origin = option.rect.topLeft();
    // Moves a rectangle from row coordinates to where the row lies in the viewport.
    const auto at = [origin](const QRect& rect) { return rect.translated(origin); };
    const QFont mono = monoFont(option.font);

    // The pen, brush, font and render hint changed below must not leak into the next row, so both
    // ways out of this method call restore.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Focus or selection wins over hover, so the current row keeps its stronger background under
    // the mouse.
    if (option.state & QStyle::State_HasFocus || option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, scheme.surfaceContainerHigh);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, scheme.surfaceContainerLow);

    profile_look::paintGlyph(*painter, Glyph::moreVert, QRectF(at(layout.menu)).adjusted(4, 4, -4, -4),
                             scheme.onSurfaceVariant);
    if (r.kind != JsonTreeModel::Kind::value) {
        const QRectF caret = QRectF(at(layout.caret)).adjusted(-2, -2, 2, 2);
        profile_look::paintGlyph(*painter, r.expanded ? Glyph::expandMore : Glyph::chevronRight, caret,
                                 scheme.onSurface);
    }

    // Key: an index for elements of a list, else the member's key in the monospaced face.
    const QRect key = at(layout.key);
    // The match is by the key's text, so rows with the same key text are highlighted alike,
    // whatever their place in the tree.
    const bool matched = model_->isMatchedKey(texts.key);
    if (matched) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(r.parentIsList ? scheme.secondaryContainer : scheme.errorContainer);
        painter->drawRoundedRect(QRectF(key).adjusted(-2, -1, 2, 1), 3, 3);
    }
    // Must be the font layoutOf measured the key with, or the text no longer fits its rectangle.
    painter->setFont(r.parentIsList ? option.font : mono);
    painter->setPen(matched ? (r.parentIsList ? scheme.onSecondaryContainer : scheme.onErrorContainer)
                            : (r.parentIsList ? scheme.onSurfaceVariant : scheme.onSurface));
    painter->drawText(key, Qt::AlignLeft | Qt::AlignVCenter, texts.key);

    painter->setFont(option.font);
    if (r.kind != JsonTreeModel::Kind::value) {
        painter->setPen(scheme.onSurfaceVariant);
        painter->drawText(at(layout.summary), Qt::AlignLeft | Qt::AlignVCenter, texts.summary);
        // Containers end here: they have no colon and no value, and r.value is read as a scalar
        // below.
        painter->restore();
        return;
    }
    painter->setPen(scheme.onSurfaceVariant);
    painter->drawText(at(layout.colon), Qt::AlignLeft | Qt::AlignVCenter, texts.colon);

    const QRect value = at(layout.value);
    if (r.value->is_boolean()) {
        QStyleOptionButton box;
        // The box is centred on the row's value field. Its 16 pixels and the text offset of 20
        // below repeat the 16 + 4 in layoutOf and have to change together with it.
        box.rect = QRect(value.left(), value.center().y() - 8, 16, 16);
        box.state = QStyle::State_Enabled | (r.value->get<bool>() ? QStyle::State_On : QStyle::State_Off);
        box.palette = option.palette;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
        painter->setPen(scheme.onSurface);
        painter->drawText(value.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, texts.value);
    } else if (choicesOf(row)) {
        painter->setPen(scheme.onSurface);
        // Leaves the 20 pixels layoutOf reserved for the arrow. With a field starting at 100 and
        // 80 wide, the text ends at 159 and the arrow starts at 161.
        painter->drawText(value.adjusted(0, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, texts.value);
        profile_look::paintGlyph(*painter, Glyph::arrowDropDown, QRectF(value.right() - 18, value.top(), 18, 18),
                                 scheme.onSurfaceVariant);
        // The underline lies just below the field's rectangle, so it takes no height from the
        // text.
        painter->fillRect(QRect(value.left(), value.bottom() + 1, value.width(), 2), scheme.primary);
    } else {
        painter->setFont(mono);
        // Null is dimmed, strings take the normal text colour, and numbers the primary one.
        painter->setPen(r.value->is_null() ? scheme.onSurfaceVariant
                                           : (r.value->is_string() ? scheme.onSurface : scheme.primary));
        // Shortens a text that layoutOf capped at maxPaintedValue; one that was given its full
        // width passes unchanged.
        const QString shown = QFontMetrics(mono).elidedText(texts.value, Qt::ElideRight, value.width());
        painter->drawText(value, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    painter->restore();
}

// Relies on setPendingField having been called for this edit. The choice is copied into the
// editor's "field" property, 0 for the key and 1 for the value, and the later steps read it from
// there, so a change of pending_ cannot redirect an open editor.
QWidget* JsonRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(pending_ == Field::key ? u"keyEditor"_s : u"valueEditor"_s);
    editor->setFont(monoFont(parent->font()));
    editor->setFrame(true);
    editor->setProperty("field", pending_ == Field::key ? 0 : 1);
    // The field grows with its text, within the limits updateEditorGeometry set.
    connect(editor, &QLineEdit::textChanged, editor, [editor] {
        // The property reads as 0 until updateEditorGeometry has run, and the field is then left
        // at its size.
        const int limit = editor->property("maxWidth").toInt();
        if (limit <= 0)
            return;
        const int textWidth = editor->fontMetrics().horizontalAdvance(editor->text()) + 8;
        // With a limit of 300, a text needing 508 pixels is held to 300 and the field becomes 304
        // wide; further text scrolls inside it. The limit must not be below minFieldWidth, as
        // std::clamp requires ordered bounds.
        editor->resize(std::clamp(textWidth, json_row::minFieldWidth, limit) + 4, editor->height());
    });
    return editor;
}

void JsonRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    // The view may call this again when the row's data changes during editing; text the user has
    // typed is then kept. Filling the field with setText leaves it unmodified, which setModelData
    // relies on to tell typing from filling.
    if (!line || line->isModified())
        return;
    const auto& r = model_->row(index.row());
    const bool isKey = editor->property("field").toInt() == 0;
    if (isKey)
        line->setText(isNewKey(r) ? QString() : json_editor::elementText(r.path.back()));
    else if (r.kind == JsonTreeModel::Kind::value)
        line->setText(json_editor::displayText(*r.value));
}

void JsonRowDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    // A value the user did not change stays as it is, whatever the field made of its text.
    if (editor->property("field").toInt() != 0) {
        if (line->isModified())
            model_->commitText(index.row(), line->text());
        return;
    }
    // Only keys are trimmed: " port " is committed as "port", while a value keeps its spaces.
    // Unlike a value, a key is passed on even if it was not modified.
    const QString text = line->text().trimmed();
    // Renaming re-lists the parent's rows, which would take this editor away while it commits: wait a turn.
    QPersistentModelIndex target(index);
    // The model is the context object, so the queued call is dropped if the model is destroyed
    // first. The persistent index follows the row until then and turns invalid if the row is
    // removed.
    QMetaObject::invokeMethod(
        model_,
        [model = model_, target, text] {
            if (target.isValid())
                model->renameKey(target.row(), text);
        },
        Qt::QueuedConnection);
}

void JsonRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    const auto layout = layoutOf(index.row(), option.font);
    const bool isKey = editor->property("field").toInt() == 0;
    const auto& r = model_->row(index.row());
    const int limit = isKey ? json_row::maxKeyWidth
                            : (r.value->is_number() ? json_row::maxNumberWidth : json_row::maxValueWidth);
    const QRect field = isKey ? layout.key : layout.value;
    // The textChanged handler from createEditor reads this limit, so typing and a new layout keep
    // the same bound.
    editor->setProperty("maxWidth", limit);
    const auto* line = qobject_cast<QLineEdit*>(editor);
    // Measures what the field holds now, not the stored value, so a new layout during typing does
    // not shrink the field back.
    const int textWidth = line ? line->fontMetrics().horizontalAdvance(line->text()) + 8 : field.width();
    editor->setGeometry(json_row::editorRect(field, textWidth, limit).translated(option.rect.topLeft()));
}

JsonTreeView::JsonTreeView(JsonTreeModel* model, QWidget* parent)
    : QListView(parent)
    , model_(model)
    , delegate_(new JsonRowDelegate(model, this)) {
    setObjectName(u"jsonTree"_s);
    setModel(model);
    setItemDelegate(delegate_);
    // Row widths differ, so the view may not take one row's size hint for all of them.
    setUniformItemSizes(false);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // The view must not open editors by itself: only editField sets the pending field first.
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setLayoutDirection(Qt::LeftToRight);
    connect(model, &JsonTreeModel::keyEditRequested, this, [this](int row) {
        // The row number is valid only while the signal is handled. The persistent index keeps
        // hold of the row until the next turn of the event loop, when the model has finished the
        // change that asked for the edit.
        QPersistentModelIndex target(model_->index(row));
        QMetaObject::invokeMethod(
            this,
            [this, target] {
                if (target.isValid())
                    editField(target.row(), JsonRowDelegate::Field::key);
            },
            Qt::QueuedConnection);
    });
}

void JsonTreeView::editField(int row, JsonRowDelegate::Field field) {
    // An out-of-range row gives an invalid index and is ignored, before the model's row is read.
    const QModelIndex index = model_->index(row);
    if (!index.isValid())
        return;
    const auto& r = model_->row(row);
    // The key of a list element is its index, which cannot be renamed.
    if (field == JsonRowDelegate::Field::key && r.parentIsList)
        return;
    qsizetype length = 0;
    if (field == JsonRowDelegate::Field::key)
        length = json_editor::elementText(r.path.back()).size();
    else if (r.kind == JsonTreeModel::Kind::value)
        length = json_editor::displayText(*r.value).size();
    // A text of exactly 32767 characters still opens in the line field; one more sends it to the
    // text view. The test comes before any selection or scrolling, so a refused edit leaves the
    // view as it was.
    if (length > maxLineText) {
        Q_EMIT tooLongForLine(row);
        return;
    }
    setCurrentIndex(index);
    scrollTo(index);
    // Has to come before edit, which calls createEditor, where the pending field is read.
    delegate_->setPendingField(field);
    // AllEditTriggers forces the edit although the view's own triggers are switched off.
    edit(index, AllEditTriggers, nullptr);
    // Null when no editor was opened, for instance because the model does not let the row be
    // edited.
    if (QWidget* editor = indexWidget(index))
        editor->setFocus(Qt::OtherFocusReason);
}

// The row must exist. The menu is shown with popup, which returns at once, so the menu deletes
// itself on closing and its actions may run after the rows have changed.
void JsonTreeView::openNodeMenu(int row) {
    const auto& r = model_->row(row);
    auto* menu = new QMenu(this);
    menu->setObjectName(u"nodeMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const NodeMenuEntry& entry : nodeMenu(json_editor::dottedPath(r.path), r.kind)) {
        switch (entry.kind) {
        case NodeMenuEntry::Kind::divider:
            menu->addSeparator();
            break;
        case NodeMenuEntry::Kind::header:
            menu->addSection(AppIcons::icon(Glyph::add), entry.text);
            break;
        case NodeMenuEntry::Kind::item: {
            QAction* action = entry.objectIcon ? menu->addAction(AppIcons::icon(Glyph::dataObject), entry.text)
                                               : menu->addAction(entry.text);
            // The entry's value is both the action's object name and the command handed to
            // applyMenu.
            action->setObjectName(entry.value);
            if (entry.monospace)
                action->setFont(JsonRowDelegate::monoFont(font()));
            QPersistentModelIndex target(model_->index(row));
            connect(action, &QAction::triggered, this, [this, target, value = entry.value] {
                if (target.isValid())
                    model_->applyMenu(target.row(), value);
            });
            break;
        }
        }
    }
    const auto layout = delegate_->layoutOf(row, font());
    const QRect rect = visualRect(model_->index(row));
    menu->popup(viewport()->mapToGlobal(layout.menu.translated(rect.topLeft()).bottomLeft()));
}

void JsonTreeView::openChoices(int row) {
    const auto choices = delegate_->choicesOf(row);
    if (!choices)
        return;
    // The choices hold texts, so the current value is compared in its displayed form.
    const QString current = json_editor::displayText(*model_->row(row).value);
    QStringList entries = *choices;
    // A value outside the choices is still offered and shown checked: with choices a and b and the
    // value c, the menu lists c, a, b.
    if (!entries.contains(current))
        entries.prepend(current);
    auto* menu = new QMenu(this);
    menu->setObjectName(u"choices"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPersistentModelIndex target(model_->index(row));
    for (const QString& choice : entries) {
        // An empty choice gets a space as its label so that the entry can be seen; the handler
        // still passes on the empty text itself.
        QAction* action = menu->addAction(choice.isEmpty() ? u" "_s : choice);
        action->setCheckable(true);
        action->setChecked(choice == current);
        connect(action, &QAction::triggered, this, [this, target, choice] {
            if (target.isValid())
                model_->setValue(target.row(), choice.toStdString());
        });
    }
    const auto layout = delegate_->layoutOf(row, font());
    const QRect rect = visualRect(model_->index(row));
    menu->popup(viewport()->mapToGlobal(layout.value.translated(rect.topLeft()).bottomLeft()));
}

void JsonTreeView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Presses beside the rows and other mouse buttons keep the list's normal behaviour.
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const int row = index.row();
    const auto& r = model_->row(row);
    const QPoint local = event->position().toPoint() - visualRect(index).topLeft();
    const auto layout = delegate_->layoutOf(row, font());
    // The base class does not see a left press on a row, so the row is made current here.
    setCurrentIndex(index);
    // Widens each target by 2 pixels at the sides and 6 above and below. Widened neighbours can
    // overlap, and then the first test below wins, so the menu button comes before everything
    // else.
    const auto hit = [&local](const QRect& rect) { return rect.adjusted(-2, -6, 2, 6).contains(local); };
    if (hit(layout.menu)) {
        openNodeMenu(row);
    } else if (r.kind != JsonTreeModel::Kind::value) {
        // A container inside a list has no key to edit, so its index and summary open and close it
        // like the caret. For a member of an object, a click on the key edits the key.
        if (hit(layout.caret) || (r.parentIsList && (hit(layout.key) || hit(layout.summary))))
            model_->toggle(row);
        else if (hit(layout.key))
            editField(row, JsonRowDelegate::Field::key);
    } else if (hit(layout.key)) {
        editField(row, JsonRowDelegate::Field::key);
    } else if (hit(layout.value)) {
        // A click on the box or on its text flips a boolean at once, without an editor.
        if (r.value->is_boolean())
            model_->setValue(row, !r.value->get<bool>());
        else if (delegate_->choicesOf(row))
            openChoices(row);
        else
            editField(row, JsonRowDelegate::Field::value);
    }
    event->accept();
}

void JsonTreeView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (index.isValid()) {
        const auto layout = delegate_->layoutOf(index.row(), font());
        const QPoint local = event->position().toPoint() - visualRect(index).topLeft();
        const auto& r = model_->row(index.row());
        // Uses the exact rectangles, without the margin mousePressEvent adds, so the cursor
        // changes slightly later than a click would count.
        if ((r.kind == JsonTreeModel::Kind::value && layout.value.contains(local)) ||
            (!r.parentIsList && layout.key.contains(local)))
            shape = Qt::IBeamCursor;
        if (layout.menu.contains(local) || layout.caret.contains(local))
            shape = Qt::PointingHandCursor;
    }
    viewport()->setCursor(shape);
}

void JsonTreeView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    // While a field is being edited, or without a current row, keys belong to the base class.
    if (!index.isValid() || state() == EditingState) {
        QListView::keyPressEvent(event);
        return;
    }
    const int row = index.row();
    const auto& r = model_->row(row);
    const bool container = r.kind != JsonTreeModel::Kind::value;
    switch (event->key()) {
    // Right only opens and Left only closes a container. Both keys are used up even when there is
    // nothing to do, so they do not scroll the view.
    case Qt::Key_Right:
        if (container && !r.expanded)
            model_->toggle(row);
        return;
    case Qt::Key_Left:
        if (container && r.expanded)
            model_->toggle(row);
        return;
    case Qt::Key_Space:
        if (container)
            model_->toggle(row);
        else if (r.value->is_boolean())
            model_->setValue(row, !r.value->get<bool>());
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        // Containers edit their key, and a row with choices opens them even with Shift held.
        // Booleans do nothing here, as Space flips them. Other rows edit the value, or the key
        // with Shift.
        if (container)
            editField(row, JsonRowDelegate::Field::key);
        else if (delegate_->choicesOf(row))
            openChoices(row);
        else if (!r.value->is_boolean())
            editField(row, event->modifiers() & Qt::ShiftModifier ? JsonRowDelegate::Field::key
                                                                  : JsonRowDelegate::Field::value);
        return;
    case Qt::Key_Menu:
        openNodeMenu(row);
        return;
    default:
        break;
    }
    // Shift+F10 is the usual keyboard way to a context menu, for keyboards without a Menu key.
    // Plain F10 goes on to the base class.
    if (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier) {
        openNodeMenu(row);
        return;
    }
    QListView::keyPressEvent(event);
}
