/*
 * Draws the pieces from which a rule's settings page is built: a divider that can carry a warning,
 * and a list field with its value count, chips and a dialog of all values. In the list field, the
 * raw values are the one source of truth: setValues() stores them and derives the count, the arrow
 * and the chips from them, while showAll() builds a fresh dialog from them whenever it runs.
 * Shortening affects the shown text and never the stored values, so copying yields them in full.
 */
#include "features/route_rules/widget/setting_rows.h"

#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "features/route_rules/rule_presentation.h"
#include "features/settings/widget/preference_rows.h"
#include "gen/translations.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor amber(0xFF, 0xA0, 0x00);

} // namespace

// The fixed height depends on whether there is a text, and sizeHint() repeats the same two
// numbers, 17 and 36, so change both together.
SettingDivider::SettingDivider(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(text_.isEmpty() ? 17 : 36);
    setAccessibleName(text_);
}

QSize SettingDivider::sizeHint() const {
    return {200, text_.isEmpty() ? 17 : 36};
}

// Without a text, one line crosses the middle. With a text, the icon and text form a centred block
// with a line on either side.
void SettingDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ColorScheme scheme = currentScheme(palette());
    painter.setPen(QPen(scheme.outlineVariant, 1));
    const int mid = height() / 2;
    if (text_.isEmpty()) {
        painter.drawLine(16, mid, width() - 16, mid);
        return;
    }
    QFont small = font();
    small.setWeight(QFont::Medium);
    painter.setFont(small);
    const int textWidth = painter.fontMetrics().horizontalAdvance(text_);
    // The block is the 16 px icon, a 2 px gap and the text. At width 400 and text width 100 it
    // measures 118 and starts at 141, so the lines run from 16 to 133 and from 267 to 384.
    const int block = 16 + 2 + textWidth;
    const int start = (width() - block) / 2;
    painter.drawLine(16, mid, start - 8, mid);
    painter.drawLine(start + block + 8, mid, width() - 16, mid);
    const bool rtl = isRightToLeft();
    // Painting by hand gets no mirroring from a layout, so right to left swaps the two parts here:
    // in the example above the icon moves from 141 to 243 and the text from 159 to 141.
    const QRect icon(rtl ? start + block - 16 : start, mid - 8, 16, 16);
    AppIcons::icon(Glyph::warningAmber, amber).paint(&painter, icon);
    painter.setPen(scheme.onSurface);
    painter.drawText(QRect(rtl ? start : start + 18, 0, textWidth, height()), Qt::AlignVCenter, text_);
}

SettingGenericList::SettingGenericList(platform::ProviderContainer& container, const QString& title, Options options,
                                       QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , title_(title)
    , options_(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    row_ = new PreferenceRow(Glyph::list, title, this);
    row_->setNoIcon();
    row_->setObjectName(u"row"_s);
    if (options.platformMark) {
        const auto texts = dialog_support::textsOf(container);
        row_->setSubtitle(texts->pages().settings().routing().routeRule().rule().notAvailableInThisPlatform());
        row_->subtitleLabel()->setWordWrap(false);
        QPalette marked = row_->subtitleLabel()->palette();
        // darker(120) divides the brightness by 1.2, from 255 to about 212, and keeps the hue.
        marked.setColor(QPalette::PlaceholderText, amber.darker(120));
        row_->subtitleLabel()->setPalette(marked);
    }
    count_ = new QToolButton(row_);
    count_->setObjectName(u"count"_s);
    count_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button puts its icon before the text in reading direction. Reversing the direction
    // places the arrow after the number instead.
    count_->setLayoutDirection(isRightToLeft() ? Qt::LeftToRight : Qt::RightToLeft);
    count_->setIconSize(QSize(16, 16));
    count_->setAutoRaise(true);
    connect(count_, &QToolButton::clicked, this, [this] { showAll(); });
    row_->addTrailing(count_);
    layout->addWidget(row_);
    chips_ = new SettingDetailChips(this);
    chips_->setVisible(false);
    layout->addWidget(chips_);
    // tap_ is looked up at the moment of the tap, so setTapAction() may be called after
    // construction. An empty list without a tap action does nothing.
    connect(row_, &PreferenceRow::activated, this, [this] {
        if (tap_)
            tap_();
        else if (!values_.isEmpty())
            showAll();
    });
    // Gives the empty state its look. It has to come last, because setValues() writes to both
    // count_ and chips_.
    setValues({});
}

void SettingGenericList::setValues(QStringList values) {
    values_ = std::move(values);
    count_->setText(QString::number(values_.size()));
    count_->setIcon(values_.isEmpty() ? QIcon() : AppIcons::icon(Glyph::expandMore));
    count_->setEnabled(!values_.isEmpty());
    QList<ChipText> chips;
    chips.reserve(values_.size());
    for (const auto& value : values_) {
        // shortenUrls wins if both options are set. With neither, the chip shows the value
        // unchanged.
        QString shown = value;
        if (options_.shortenUrls)
            shown = rule_presentation::shortenRuleSetUrl(value);
        else if (options_.appInfo)
            shown = rule_presentation::useEllipsis(value);
        chips.append({QString(), shown});
    }
    chips_->setChips(std::move(chips));
    chips_->setVisible(!values_.isEmpty());
}

void SettingGenericList::showAll() {
    const auto texts = dialog_support::textsOf(container_);
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed.
    auto* dialog = new QDialog(window());
    dialog->setObjectName(u"showAllDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    DialogFrame frame(dialog, title_);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < values_.size(); ++i) {
        // Lines go between values only: three values get two lines.
        if (i > 0) {
            auto* line = new QFrame(list);
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            column->addWidget(line);
        }
        // Values (hosts, paths, patterns) read left to right in every language.
        const QString shown = options_.appInfo ? rule_presentation::useEllipsis(values_[i]) : values_[i];
        auto* value = DialogFrame::bodyText(shown, true);
        value->setLayoutDirection(Qt::LeftToRight);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setContentsMargins(0, 8, 0, 8);
        column->addWidget(value);
    }
    frame.addBody(list, true);
    auto* copy = frame.addButton(texts->pages().settings().routing().routeRule().copyAll(), material::Kind::text,
                                 u"copyAll"_s);
    copy->setIcon(AppIcons::icon(Glyph::contentCopy, IconRole::primary));
    copy->setIconSize(QSize(18, 18));
    connect(copy, &QPushButton::clicked, dialog, [this] {
        // Joins the stored values, one per line, rather than the possibly ellipsized text of the
        // rows.
        dialog_support::copyText(container_, values_.join(u'\n'), true);
    });
    auto* close = frame.addButton(texts->common().close(), material::Kind::text, u"close"_s);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
}
