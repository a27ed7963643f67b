/*
 * Shows one JSON document as a tree or as plain text, below a toolbar for search, expanding,
 * formatting and copying. Buttons, menu choices and typed text go to the controller as calls, and
 * its signals come back to replace the text, switch the view, show the result count or scroll the
 * tree. The tree and the controller share one model. The constructor builds the widgets, connects
 * them and only then sets the starting state, since earlier signals would have reached nobody.
 */
#include "features/profile/details/json_editor.h"

#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"
#include "features/profile/details/json_row_delegate.h"
#include "features/profile/editor/json_text.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

// Shared by all editors and read when a scroll starts, so a change takes effect from the next
// scroll on.
bool editorAnimated = true;
// The layout margin that keeps child widgets off the border. It must be at least the widest border
// paintEvent draws, which is 2 for an invalid document.
constexpr int frameWidth = 2;
constexpr int scrollMs = 200;
const QColor invalidColor(0xE5, 0x39, 0x35);

} // namespace

void JsonEditor::setAnimationsEnabled(bool enabled) { editorAnimated = enabled; }

// The controller is made in the initializer list because the tree needs its model in the body.
// Like the other objects here it has a Qt parent, which deletes it.
JsonEditor::JsonEditor(JsonEditorController::Json document, const std::vector<QStringList>& expandedKeys,
                       platform::Clock& clock, JsonEditorController::OnChanged onChanged, QWidget* parent)
    : QWidget(parent)
    , controller_(new JsonEditorController(std::move(document), expandedKeys, clock, std::move(onChanged), this)) {
    setObjectName(u"jsonEditor"_s);
    // JSON reads left to right, so a right-to-left application language must not mirror the
    // editor.
    setLayoutDirection(Qt::LeftToRight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(frameWidth, frameWidth, frameWidth, frameWidth);
    column->setSpacing(0);

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(u"editorToolbar"_s);
    // A plain child widget lets its parent show through; filling the background makes the Window
    // colour from restyle visible.
    toolbar_->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(8, 2, 4, 2);
    bar->setSpacing(2);
    caption_ = new QLabel(u"Config Editor:  "_s, toolbar_);
    chooser_ = new QToolButton(toolbar_);
    chooser_->setObjectName(u"viewChooser"_s);
    chooser_->setToolTip(u"Change editor"_s);
    chooser_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chooser_->setLayoutDirection(Qt::RightToLeft); // the arrow after the name
    chooser_->setAutoRaise(true);
    chooser_->setCursor(Qt::PointingHandCursor);
    format_ = toolButton(u"format"_s, u"Format"_s);
    results_ = new QLabel(toolbar_);
    results_->setObjectName(u"results"_s);
    searchIcon_ = new QLabel(toolbar_);
    search_ = new QLineEdit(toolbar_);
    search_->setObjectName(u"search"_s);
    search_->setPlaceholderText(u"Search"_s);
    search_->setMaximumWidth(100);
    search_->setFrame(false);
    next_ = toolButton(u"next"_s, u"Next"_s);
    prev_ = toolButton(u"previous"_s, u"Previous"_s);
    expandAll_ = toolButton(u"expandAll"_s, u"Expand All"_s);
    collapseAll_ = toolButton(u"collapseAll"_s, u"Collapse All"_s);
    copy_ = toolButton(u"copy"_s, u"Copy"_s);
    bar->addWidget(caption_);
    bar->addWidget(chooser_);
    bar->addStretch(1);
    bar->addWidget(format_);
    bar->addWidget(results_);
    bar->addSpacing(4);
    bar->addWidget(searchIcon_);
    bar->addWidget(search_);
    bar->addWidget(next_);
    bar->addWidget(prev_);
    bar->addWidget(expandAll_);
    bar->addWidget(collapseAll_);
    bar->addWidget(copy_);
    column->addWidget(toolbar_);
    // Takes part in the layout only while shown, so the views move down by its 2 pixels when the
    // document becomes invalid.
    invalidLine_ = new QWidget(this);
    invalidLine_->setObjectName(u"invalidLine"_s);
    invalidLine_->setFixedHeight(2);
    invalidLine_->setAutoFillBackground(true);
    QPalette red = invalidLine_->palette();
    red.setColor(QPalette::Window, invalidColor);
    invalidLine_->setPalette(red);
    invalidLine_->hide();
    column->addWidget(invalidLine_);

    views_ = new QStackedWidget(this);
    tree_ = new JsonTreeView(controller_->model(), views_);
    text_ = new QPlainTextEdit(views_);
    text_->setObjectName(u"jsonText"_s);
    text_->setFrameShape(QFrame::NoFrame);
    QFont mono = JsonRowDelegate::monoFont(font());
    mono.setPixelSize(16);
    text_->setFont(mono);
    // Long lines scroll sideways, so a line on screen stays a line of the text.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    views_->addWidget(tree_);
    views_->addWidget(text_);
    column->addWidget(views_, 1);

    scroll_ = new QVariantAnimation(this);
    scroll_->setDuration(scrollMs);
    scroll_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(scroll_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { tree_->verticalScrollBar()->setValue(value.toInt()); });

    // setMenu does not take ownership; the chooser as parent is what deletes the menu.
    auto* chooserMenu = new QMenu(chooser_);
    chooserMenu->setMinimumWidth(50);
    chooserMenu->setMaximumWidth(150);
    // A choice only asks the controller. The widgets change in showView, when viewChanged comes
    // back, so other callers of setView get the same result.
    chooserMenu->addAction(u"Tree"_s, this, [this] { controller_->setView(EditorView::tree); })
        ->setObjectName(u"treeView"_s);
    chooserMenu->addAction(u"Text"_s, this, [this] { controller_->setView(EditorView::text); })
        ->setObjectName(u"textView"_s);
    chooser_->setMenu(chooserMenu);
    chooser_->setPopupMode(QToolButton::InstantPopup);

    connect(format_, &QToolButton::clicked, controller_, &JsonEditorController::format);
    connect(expandAll_, &QToolButton::clicked, controller_->model(), &JsonTreeModel::expandAll);
    connect(collapseAll_, &QToolButton::clicked, controller_->model(), &JsonTreeModel::collapseAll);
    connect(copy_, &QToolButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(controller_->copyText()); });
    connect(next_, &QToolButton::clicked, this, [this] { controller_->searchAction(SearchAction::next); });
    connect(prev_, &QToolButton::clicked, this, [this] { controller_->searchAction(SearchAction::prev); });
    connect(search_, &QLineEdit::textChanged, controller_, &JsonEditorController::search);
    connect(search_, &QLineEdit::returnPressed, this, [this] { controller_->searchAction(SearchAction::next); });
    // textChanged also fires for setPlainText, so the flag tells typed text from text the
    // controller sent.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        if (!replacing_)
            controller_->textEdited(text_->toPlainText());
    });
    connect(controller_, &JsonEditorController::textReplaced, this, [this](const QString& replaced) {
        // setPlainText emits textChanged before it returns, so raising the flag around this one
        // call is enough. Without it the controller would get its own text back as a user's edit.
        replacing_ = true;
        text_->setPlainText(replaced);
        replacing_ = false;
    });
    connect(controller_, &JsonEditorController::viewChanged, this, &JsonEditor::showView);
    connect(controller_, &JsonEditorController::invalidChanged, this, [this](bool invalid) {
        invalidLine_->setVisible(invalid);
        // The border's colour and width depend on isInvalid(), so the frame needs repainting along
        // with the line.
        update();
    });
    connect(controller_, &JsonEditorController::searchChanged, this, &JsonEditor::showSearch);
    connect(controller_, &JsonEditorController::scrollRequested, this, &JsonEditor::scrollToRow);
    connect(tree_, &JsonTreeView::tooLongForLine, this, &JsonEditor::editInText);

    // No signal announces the starting state, so it is set by hand. The window is not visible yet,
    // which keeps showView from taking the focus.
    restyle();
    showView(EditorView::tree);
    showSearch();
}

// Parents the button to toolbar_, which therefore has to exist first. The tooltip doubles as the
// accessible name because these buttons show an icon and no text.
QToolButton* JsonEditor::toolButton(const QString& name, const QString& toolTip) {
    auto* button = new QToolButton(toolbar_);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Derives the colours from the widget's palette, at construction and after each palette change. It
// sets palettes on child widgets alone, so it does not send this widget another PaletteChange.
void JsonEditor::restyle() {
    const ColorScheme scheme = currentScheme(palette());
    QPalette bar = toolbar_->palette();
    bar.setColor(QPalette::Window, scheme.primary);
    bar.setColor(QPalette::WindowText, scheme.onPrimary);
    bar.setColor(QPalette::ButtonText, scheme.onPrimary);
    bar.setColor(QPalette::Text, scheme.onPrimary);
    bar.setColor(QPalette::PlaceholderText, scheme.primaryContainer);
    // The search field paints its background with Base; the bar's own colour makes the frameless
    // field blend in.
    bar.setColor(QPalette::Base, scheme.primary);
    toolbar_->setPalette(bar);
    // The style paints tool button texts in its own accent; on the primary bar the chooser needs the on-primary
    // colour, which only a style sheet can say.
    chooser_->setStyleSheet(u"QToolButton { color: %1; border: none; padding: 2px 4px; }"_s.arg(scheme.onPrimary.name()));
    caption_->setPalette(bar);
    results_->setPalette(bar);
    search_->setFont(JsonRowDelegate::monoFont(font()));
    // An icon has its colour fixed when it is made, so a new scheme needs new icons.
    const auto glyph = [&scheme](Glyph g) { return AppIcons::icon(g, scheme.onPrimary); };
    format_->setIcon(glyph(Glyph::formatAlignLeft));
    next_->setIcon(glyph(Glyph::arrowDownward));
    prev_->setIcon(glyph(Glyph::arrowUpward));
    expandAll_->setIcon(glyph(Glyph::unfoldMore));
    collapseAll_->setIcon(glyph(Glyph::unfoldLess));
    copy_->setIcon(glyph(Glyph::contentCopy));
    chooser_->setIcon(glyph(Glyph::arrowDropDown));
    // A label shows a fixed pixmap, so the screen's ratio is passed in: at ratio 2, 18 by 18 can
    // use 36 by 36 device pixels and stay sharp.
    searchIcon_->setPixmap(glyph(Glyph::search).pixmap(QSize(18, 18), devicePixelRatioF()));
    update();
}

void JsonEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void JsonEditor::showView(EditorView view) {
    const bool tree = view == EditorView::tree;
    // The two branches have different pointer types; casting one gives the expression the common
    // type QWidget*.
    views_->setCurrentWidget(tree ? static_cast<QWidget*>(tree_) : text_);
    chooser_->setText(tree ? u"tree"_s : u"text"_s);
    format_->setVisible(!tree);
    for (QWidget* part : std::initializer_list<QWidget*>{searchIcon_, search_, next_, prev_, expandAll_, collapseAll_})
        part->setVisible(tree);
    // Tests whether there is a count, not whether it is above zero: a search without matches still
    // shows "0 results".
    results_->setVisible(tree && controller_->resultCount());
    // The focus moves only in an editor on screen, so building one does not take it from another
    // widget.
    if (tree && isVisible())
        search_->setFocus(Qt::OtherFocusReason);
    update();
}

void JsonEditor::showSearch() {
    const auto count = controller_->resultCount();
    results_->setText(count ? QString::number(*count) + u" results"_s : QString());
    // The same rule as in showView, repeated because the count and the view change independently.
    results_->setVisible(count && controller_->view() == EditorView::tree);
}

// rowNumber counts from 1 while the model counts from 0, so row 1 is index 0. A number outside the
// model leaves the current row alone, and the scrolling still happens.
void JsonEditor::scrollToRow(int rowNumber) {
    QScrollBar* bar = tree_->verticalScrollBar();
    // Rows near the end cannot reach the top. With a maximum of 600 an offset of 900 becomes 600;
    // otherwise the animation would spend its last part on values the bar cannot take.
    const int target = std::clamp(JsonEditorController::scrollOffsetOf(rowNumber), bar->minimum(), bar->maximum());
    if (const QModelIndex index = controller_->model()->index(rowNumber - 1); index.isValid())
        tree_->setCurrentIndex(index);
    // A scroll still running would go on writing its own values over the new target, even when the
    // new one is set without animation.
    scroll_->stop();
    if (!editorAnimated) {
        bar->setValue(target);
        return;
    }
    // Read after setCurrentIndex, which can itself scroll the view, so the animation starts from
    // where the bar really is.
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(target);
    scroll_->start();
}

void JsonEditor::editInText(int row) {
    // A row that is not a value is looked up by its key, so its path must not be empty. The
    // reference is used up before the view switches below.
    const auto& r = controller_->model()->row(row);
    // The key or value as the text view prints it; a text this long is as good as unique there.
    const json_editor::Json shown = r.kind == JsonTreeModel::Kind::value
                                        ? *r.value
                                        : json_editor::Json(json_editor::elementText(r.path.back()).toStdString());
    const QString literal = QString::fromStdString(json_editor::printJson(shown));
    // Switching comes before the search: text the controller sends on the way replaces the whole
    // document, and a selection made earlier would be lost.
    controller_->setView(EditorView::text);
    // Takes the first match. When there is none the text view still opens with the focus, just
    // without a selection.
    const qsizetype at = text_->toPlainText().indexOf(literal);
    if (at >= 0) {
        // A string is selected inside its quotes.
        const qsizetype quote = literal.startsWith(u'"') ? 1 : 0;
        QTextCursor cursor(text_->document());
        // The first call sets the anchor and the second extends the selection from it. A literal
        // of 5 characters with its quotes, found at 10, selects 11 to 14, the 3 characters inside;
        // a number has no quotes and is selected whole.
        cursor.setPosition(static_cast<int>(at + quote));
        cursor.setPosition(static_cast<int>(at + literal.size() - quote), QTextCursor::KeepAnchor);
        text_->setTextCursor(cursor);
        text_->ensureCursorVisible();
    }
    text_->setFocus(Qt::OtherFocusReason);
}

// Fills everything with the border colour, then all but the border with the base colour. At 100 by
// 50 the inner part is 98 by 48, or 96 by 46 when the document is invalid.
void JsonEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool invalid = controller_->isInvalid();
    const ColorScheme scheme = currentScheme(palette());
    const int width = invalid ? 2 : 1;
    const QColor color = invalid ? invalidColor : scheme.primary;
    painter.fillRect(rect(), color);
    painter.fillRect(rect().adjusted(width, width, -width, -width), palette().color(QPalette::Base));
}
