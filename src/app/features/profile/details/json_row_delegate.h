#pragma once

#include "features/profile/details/json_row_layout.h"
#include "features/profile/editor/json_tree_model.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// Paints one row of the configuration editor's tree (node menu, caret, key, summary or value) and edits a key or
// a value in place: the editor exists only while a field is being edited, so a document of any size costs one
// painted row per visible line.
class JsonRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Field { key, value };

    explicit JsonRowDelegate(JsonTreeModel* model, QObject* parent = nullptr);

    // The field the next editor is for.
    void setPendingField(Field field) { pending_ = field; }
    json_row::RowLayout layoutOf(int row, const QFont& font) const;
    static QFont monoFont(const QFont& base);
    // The drop-down choices of a value row, if its dotted path has any.
    std::optional<QStringList> choicesOf(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // The node menu's button says what it is for.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    struct Texts {
        QString key;
        QString colon;
        QString value;
        QString summary;
    };
    Texts textsOf(int row) const;

    JsonTreeModel* model_;
    Field pending_ = Field::value;
};

// The tree view of the configuration editor: the rows of JsonTreeModel in a list, clicks on a row's parts turned
// into the row operations, and the node menu.
class JsonTreeView final : public QListView {
    Q_OBJECT

public:
    explicit JsonTreeView(JsonTreeModel* model, QWidget* parent = nullptr);

    JsonRowDelegate* rowDelegate() const { return delegate_; }
    // Starts editing the key or the value of a row, with the keyboard focus in the field. A text longer than a
    // line field holds is edited in the text view instead (tooLongForLine).
    void editField(int row, JsonRowDelegate::Field field);
    // The most characters a line field holds (QLineEdit's own maximum); a longer text would be cut there.
    static constexpr qsizetype maxLineText = 32767;
    // Opens the node menu of a row below its button.
    void openNodeMenu(int row);
    // Opens the choices of a value row below its field.
    void openChoices(int row);

Q_SIGNALS:
    // The key or value of this row is too long for a line field: edit it in the text view.
    void tooLongForLine(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    JsonTreeModel* model_;
    JsonRowDelegate* delegate_;
};
