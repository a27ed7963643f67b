/*
 * Keeps one working document in the tree model and turns edits, searches and view switches into
 * delayed actions and signals. Tree edits and text edits share one change timer, so the later of
 * the two decides what runs: a report of the tree's value, or a parse of the typed text that
 * replaces the model's document and then reports it. A search fills the match list, which stepping
 * and scrolling then index.
 */
#include "features/profile/editor/json_editor_controller.h"

#include "features/profile/editor/json_text.h"

namespace {

json_editor::Json parsedOrEmpty(const QString& text) {
    auto parsed = json_editor::parseBounded(text);
    return parsed ? std::move(*parsed) : json_editor::Json::object();
}

} // namespace

JsonEditorController::JsonEditorController(const QString& initialText, const std::vector<QStringList>& expandedKeys,
                                           platform::Clock& clock, OnChanged onChanged, QObject* parent)
    : JsonEditorController(parsedOrEmpty(initialText), expandedKeys, clock, std::move(onChanged), parent) {}

JsonEditorController::JsonEditorController(Json initial, const std::vector<QStringList>& expandedKeys,
                                           platform::Clock& clock, OnChanged onChanged, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , onChanged_(std::move(onChanged))
    , model_(new JsonTreeModel(this)) {
    // Filled before the connection below is made, so a signal sent during this first reset cannot
    // start a change report.
    model_->reset(std::move(initial), json_editor::initialExpanded(expandedKeys));
    connect(model_, &JsonTreeModel::edited, this, &JsonEditorController::callOnChanged);
}

// A pending report is dropped with the editor. Timer handles are never released from inside their own callback:
// a fired one-shot handle is simply replaced by the next.
JsonEditorController::~JsonEditorController() = default;

void JsonEditorController::setView(EditorView view) {
    if (view == EditorView::text) {
        text_ = json_editor::printed(document());
        setInvalid(false);
        Q_EMIT textReplaced(text_);
    }
    view_ = view;
    Q_EMIT viewChanged(view);
}

void JsonEditorController::textEdited(const QString& text) {
    text_ = text;
    textPending_ = true;
    // The new handle replaces the old one and restarts the wait: keystrokes at 0, 200 and 400 ms
    // lead to one parse at 900 ms.
    changeTimer_ = clock_.schedule(debounce, [this] { parseText(); });
}

void JsonEditorController::format() {
    text_ = json_editor::printed(document());
    // A parse still waiting would run over the text just printed, resetting the model and
    // reporting again.
    changeTimer_.reset();
    setInvalid(false);
    Q_EMIT textReplaced(text_);
}

QString JsonEditorController::copyText() const {
    return QString::fromStdString(document().dump(1, ' ', false, Json::error_handler_t::replace));
}

void JsonEditorController::callOnChanged() {
    textPending_ = false;
    changeTimer_ = clock_.schedule(debounce, [this] { report(); });
}

void JsonEditorController::report() {
    if (onChanged_)
        onChanged_(Json(document()));
}

void JsonEditorController::parseText() {
    if (!textPending_)
        return;
    auto parsed = json_editor::parseBounded(text_);
    // The model keeps its last good value and the owner is not called, so unfinished typing never
    // reaches it.
    if (!parsed) {
        setInvalid(true);
        return;
    }
    // Passing the current expanded set back keeps open rows open across the replacement.
    model_->reset(std::move(*parsed), model_->expanded());
    setInvalid(false);
    if (onChanged_)
        onChanged_(document());
}

void JsonEditorController::setInvalid(bool invalid) {
    if (invalid_ == invalid)
        return;
    invalid_ = invalid;
    Q_EMIT invalidChanged(invalid);
}

void JsonEditorController::search(const QString& text) {
    searchText_ = text;
    searchTimer_ = clock_.schedule(debounce, [this] { runSearch(); });
}

void JsonEditorController::runSearch() {
    matchPaths_.clear();
    currentMatch_.reset();
    if (searchText_.isEmpty()) {
        // No count means no search is active; a search without hits has a count of 0.
        resultCount_.reset();
        model_->setMatchedKeys({});
        Q_EMIT searchChanged();
        return;
    }
    auto found = json_editor::findMatchingKeys(document(), searchText_.toLower());
    resultCount_ = static_cast<int>(found.paths.size());
    matchPaths_ = std::move(found.paths);
    model_->setMatchedKeys(std::move(found.keys));
    if (!matchPaths_.empty())
        currentMatch_ = 0;
    Q_EMIT searchChanged();
    if (currentMatch_)
        scrollTo(*currentMatch_);
}

void JsonEditorController::searchAction(SearchAction action) {
    if (matchPaths_.empty())
        return;
    const int last = static_cast<int>(matchPaths_.size()) - 1;
    // Stepping wraps around: with three matches, next goes from 2 to 0 and prev from 0 to 2.
    if (action == SearchAction::next)
        currentMatch_ = !currentMatch_ || *currentMatch_ == last ? 0 : *currentMatch_ + 1;
    else
        currentMatch_ = !currentMatch_ || *currentMatch_ == 0 ? last : *currentMatch_ - 1;
    Q_EMIT searchChanged();
    scrollTo(*currentMatch_);
}

void JsonEditorController::scrollTo(int match) {
    // Copied because a new search may clear matchPaths_ before the delayed callback runs. The row
    // number is computed in that callback, from the rows expanded by then.
    const json_editor::KeyPath path = matchPaths_[static_cast<std::size_t>(match)];
    model_->reveal(path);
    scrollTimer_ = clock_.schedule(scrollDelay, [this, path] {
        Q_EMIT scrollRequested(json_editor::getOffset(document(), model_->expanded(), path));
    });
}
