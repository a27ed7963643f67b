#pragma once

#include "async/clock.h"
#include "features/profile/editor/json_editor_controller.h"

#include <QWidget>

#include <functional>

class JsonTreeView;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

// The configuration editor: a toolbar (view chooser, search, expand and collapse, format, copy) over either the
// tree of rows or the plain text of one working value, in a frame that turns red while the text does not parse.
// Its fixed texts are English and it is always laid out left to right.
class JsonEditor final : public QWidget {
    Q_OBJECT

public:
    JsonEditor(JsonEditorController::Json document, const std::vector<QStringList>& expandedKeys,
               platform::Clock& clock, JsonEditorController::OnChanged onChanged, QWidget* parent = nullptr);

    JsonEditorController* controller() const { return controller_; }
    JsonTreeView* tree() const { return tree_; }
    QPlainTextEdit* textView() const { return text_; }
    QLineEdit* searchField() const { return search_; }

    static void setAnimationsEnabled(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QToolButton* toolButton(const QString& name, const QString& toolTip);
    void restyle();
    void showView(EditorView view);
    void showSearch();
    void scrollToRow(int rowNumber);
    // Shows the text view with the row's key or value selected: a text too long for a line field is edited there.
    void editInText(int row);

    JsonEditorController* controller_;
    QWidget* toolbar_;
    QWidget* invalidLine_;
    QLabel* caption_;
    QToolButton* chooser_;
    QToolButton* format_;
    QLabel* results_;
    QLabel* searchIcon_;
    QLineEdit* search_;
    QToolButton* next_;
    QToolButton* prev_;
    QToolButton* expandAll_;
    QToolButton* collapseAll_;
    QToolButton* copy_;
    QStackedWidget* views_;
    JsonTreeView* tree_;
    QPlainTextEdit* text_;
    QVariantAnimation* scroll_;
    // Set while the text view is filled by the editor, so that the fill is not taken for typing.
    bool replacing_ = false;
};
