#pragma once

#include "async/clock.h"
#include "features/profile/editor/json_tree_model.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

enum class EditorView { tree, text };
enum class SearchAction { next, prev };

// The configuration editor without its widgets: one working value shown as a tree (JsonTreeModel) or as text,
// change reports debounced by 500 ms, the search with its matches, and the view switch. The owner hears of a
// change through the callback only; nothing here stores anything.
class JsonEditorController final : public QObject {
    Q_OBJECT

public:
    using Json = json_editor::Json;
    using OnChanged = std::function<void(const Json&)>;
    static constexpr std::chrono::milliseconds debounce{500};
    static constexpr std::chrono::milliseconds scrollDelay{150};

    // The text must be JSON (the details page passes only such text); other text starts an empty object.
    JsonEditorController(const QString& initialText, const std::vector<QStringList>& expandedKeys,
                         platform::Clock& clock, OnChanged onChanged, QObject* parent = nullptr);
    // A value read elsewhere (the details page reads a large one on the thread pool).
    JsonEditorController(Json initial, const std::vector<QStringList>& expandedKeys, platform::Clock& clock,
                         OnChanged onChanged, QObject* parent = nullptr);
    ~JsonEditorController() override;

    JsonTreeModel* model() const { return model_; }
    const Json& document() const { return model_->document(); }

    EditorView view() const { return view_; }
    // Text prints the working value first; tree shows the last value that parsed.
    void setView(EditorView view);

    // The text view's text; the widget hands every change the user makes to textEdited.
    const QString& text() const { return text_; }
    void textEdited(const QString& text);
    // Prints the working value into the text view, dropping text that does not parse.
    void format();
    bool isInvalid() const { return invalid_; }

    // The working value indented by one blank per level, for the clipboard.
    QString copyText() const;

    // Called by the rows after each edit of the working value (model()->edited() is wired to it).
    void callOnChanged();

    void search(const QString& text);
    void searchAction(SearchAction action);
    std::optional<int> resultCount() const { return resultCount_; }
    std::optional<int> currentMatch() const { return currentMatch_; }
    const std::vector<json_editor::KeyPath>& matchPaths() const { return matchPaths_; }

    // The scroll position of a row number counted by getOffset: 30 pixels a row, the match three rows down.
    static int scrollOffsetOf(int rowNumber) { return 30 * rowNumber - 90; }

Q_SIGNALS:
    void viewChanged(EditorView view);
    // The text view must show this text (not a user edit).
    void textReplaced(const QString& text);
    void invalidChanged(bool invalid);
    void searchChanged();
    // Scroll the tree so that this row number (the root is 1) comes into view.
    void scrollRequested(int rowNumber);

private:
    void setInvalid(bool invalid);
    void report();
    void parseText();
    void runSearch();
    void scrollTo(int match);

    platform::Clock& clock_;
    OnChanged onChanged_;
    JsonTreeModel* model_;
    EditorView view_ = EditorView::tree;
    QString text_;
    bool invalid_ = false;
    // Which edit the change timer is for: the tree's value or the text view's text.
    bool textPending_ = false;
    QString searchText_;
    std::optional<int> resultCount_;
    std::optional<int> currentMatch_;
    std::vector<json_editor::KeyPath> matchPaths_;
    std::unique_ptr<platform::TimerHandle> changeTimer_;
    std::unique_ptr<platform::TimerHandle> searchTimer_;
    std::unique_ptr<platform::TimerHandle> scrollTimer_;
};
