/*
 * Explains a failed download in a card of fixed width. The constructor turns the failure into a
 * tone, texts and a code, and lays them out in a scrolling column, while paintEvent paints the
 * card, the coloured band and the badge behind and above that column. Small painted boxes hold
 * their own copies of the colours and texts they draw. The technical details start closed;
 * toggleDetails sends the box and its chevron to the new state together. The argument struct is
 * kept as a member because painting needs the problem after construction.
 */
#include "features/profile/widget/download_failure_dialog.h"

#include "core/router/dialog/widgets/dialog_support.h"
#include "features/profile/widget/download_failure_look.h"
#include "features/profile/widget/paint_box.h"
#include "core/theme/widget/material_controls.h"
#include "core/widget/reveal.h"
#include "core/widget/transition.h"
#include "core/widget/wrapped_text.h"
#include "features/profile/widget/profile_look.h"
#include "gen/translations.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace download_failure;
using profile_look::alpha;

namespace {

constexpr int cardWidth = 420;
// Layout and painting both start from this value, so the texts and the badge move together: the
// ring's centre lies at 16 + 48 = 64 and its lower edge at 112.
constexpr int badgeTop = 16;
// The badge's room at the top of the card: its 96-pixel ring and 16 pixels under it.
constexpr int badgeHeight = badgeTop + 96 + 16;

// Groups related problems under one picture. A problem that is not listed gets the info glyph, so
// a new one still shows a badge until it is given a case here.
Glyph badgeGlyph(DownloadProblem problem) {
    switch (problem) {
    case DownloadProblem::serverError:
    case DownloadProblem::refused:
        return Glyph::dns;
    case DownloadProblem::notFound:
        return Glyph::confirmationNumber;
    case DownloadProblem::denied:
    case DownloadProblem::reset:
        return Glyph::close;
    case DownloadProblem::tooManyRequests:
    case DownloadProblem::timeout:
        return Glyph::refresh;
    case DownloadProblem::tooLarge:
        return Glyph::description;
    case DownloadProblem::noInternet:
    case DownloadProblem::dns:
        return Glyph::publicGlobe;
    default:
        return Glyph::infoOutline;
    }
}

// The colour goes into the label's own palette, as WindowText is the role a plain label draws its
// text with. A caller may change the alignment afterwards, as the "what to try" label does.
QLabel* centred(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// The path device → internet → provider with the failed stop marked.
void paintPath(QPainter& p, const QRectF& rect, DownloadProblem problem, const Tone& tone, const ColorScheme& scheme,
               const Translations& t, const QFont& base) {
    // Empty when the problem has no place on the path; the look functions then give all stops and
    // connectors their neutral form.
    const auto failed = problem.failedStop();
    const qreal top = rect.top();
    const qreal slot = rect.width() / 3;
    // Centres each stop in its third of the width: 356 pixels give slots of about 118.7 and
    // centres near 59, 178 and 297.
    auto centreOf = [&](int stop) { return QPointF(rect.left() + slot * (stop + 0.5), top + 22); };
    for (int k = 1; k <= 2; ++k) {
        const ConnectorLook look = connectorLook(k, failed, tone, scheme);
        // Connector k joins stops k - 1 and k. Starting 30 pixels from the centres leaves a gap of
        // 8 beside the circles of radius 22.
        const QPointF a = centreOf(k - 1) + QPointF(30, 0);
        const QPointF b = centreOf(k) - QPointF(30, 0);
        p.setPen(QPen(alpha(look.color, look.opacity), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
    }
    for (int stop = 0; stop < 3; ++stop) {
        const StopLook look = stopLook(stop, failed, tone, scheme);
        const QPointF c = centreOf(stop);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(look.color, look.fillOpacity));
        p.drawEllipse(c, 22, 22);
        profile_look::paintGlyph(p, stopGlyph(stop, problem), QRectF(c - QPointF(11, 11), QSizeF(22, 22)),
                                 look.iconColor);
        if (look.mark != Mark::none) {
            // The offsets add up to 13 pixels right and down from the stop's centre, so the mark
            // sits on the lower right edge of the circle. Its outline in a surface colour sets it
            // apart from the fill below.
            const QPointF m = c + QPointF(22 - 9 + 4, 22 - 9 + 4) - QPointF(4, 4);
            p.setPen(QPen(scheme.surfaceContainerLowest, 2));
            p.setBrush(look.mark == Mark::check ? profile_look::successGreen(scheme) : tone.accent);
            p.drawEllipse(m, 9, 9);
            profile_look::paintGlyph(p, look.mark == Mark::check ? Glyph::check : Glyph::close,
                                     QRectF(m - QPointF(5.5, 5.5), QSizeF(11, 11)), scheme.surfaceContainerLowest);
        }
        p.setFont(profile_look::font(base, 12, look.failed ? 700 : 500));
        p.setPen(look.failed ? tone.accent : scheme.onSurfaceVariant);
        // The circle ends at 44, the label starts at 52 and ends at 86, which fits the 90 pixels
        // the caller leaves for the path.
        p.drawText(QRectF(c.x() - slot / 2, top + 52, slot, 34), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   stopLabel(stop, problem, t));
    }
}

} // namespace

DownloadFailureDialog::DownloadFailureDialog(const DownloadFailureDialogArgs& args,
                                             platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , args_(args) {
    setObjectName(u"downloadFailureDialog"_s);
    const auto t = dialog_support::textsOf(container);
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    const DownloadProblem problem = args.failure.problem;
    const Tone tone = toneOf(problem.side(), scheme);
    const DownloadProblemText text = problem.text(*t, args.failure.statusCode);
    const auto& download = t->errors().download();
    const QString code = problem.code(args.failure.statusCode);
    setWindowTitle(args.title);
    QPalette cardPalette = palette();
    cardPalette.setColor(QPalette::Window, scheme.surfaceContainerHigh);
    cardPalette.setColor(QPalette::WindowText, scheme.onSurface);
    setPalette(cardPalette);

    // The badge stays where it is painted, above the scrolling part: the texts never pass under it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, badgeHeight, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width, so the wrapping labels break their lines there
    // and no horizontal scrolling is needed.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 20);
    column->setSpacing(8);
    // setWidget switches the content's background filling on, so it has to be switched off again
    // after this call. Otherwise the window colour would hide the lower part of the band, which
    // runs down to 190 while the scrolling part begins at 128.
    scroll->setWidget(content);
    // The card, its band and its badge are painted by the dialog itself, under the content.
    content->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    setFixedWidth(cardWidth);

    auto* caller = centred(args.title, profile_look::font(font(), 14, 600), tone.accent, content);
    caller->setObjectName(u"callerTitle"_s);
    column->addWidget(caller);
    auto* heading = centred(text.title, profile_look::font(font(), 22, 700), scheme.onSurface, content);
    heading->setObjectName(u"problemTitle"_s);
    heading->setAccessibleName(text.title);
    column->addWidget(heading);

    // The code chip: "ERROR <code>", read as "Error code: <code>".
    const QString chipText = u"ERROR "_s + code;
    QFont chipFont = profile_look::font(font(), 12, 700);
    chipFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    // Letter spacing must be set before measuring. The sum is the text, a 15-pixel icon, a gap of
    // 6 and 12 at either end: a text 80 wide gives a chip of 125, with the text from 33 to 113.
    const int chipWidth = QFontMetrics(chipFont).horizontalAdvance(chipText) + 15 + 6 + 24;
    // The capture copies the colour scheme itself although scheme is a reference, so the painter
    // does not depend on the constructor's locals when it runs later.
    auto* chip = new PaintBox(
        [=](QPainter& p, const QRectF& r) {
            // Half a pixel of inset puts the one-pixel outline on pixel centres, which keeps it
            // sharp and inside the box.
            const QRectF pill = r.adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(alpha(tone.accent, 0.25), 1));
            p.setBrush(profile_look::over(tone.container, 0.6, scheme.surface));
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            profile_look::paintGlyph(p, Glyph::error, QRectF(12, (r.height() - 15) / 2, 15, 15), tone.accent);
            p.setFont(chipFont);
            p.setPen(tone.onContainer);
            // Keeps the word before the code in right-to-left languages too, matching the icon,
            // which is painted at a fixed place on the left.
            p.setLayoutDirection(Qt::LeftToRight);
            p.drawText(r.adjusted(12 + 15 + 6, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, chipText);
        },
        QSize(chipWidth, 28), content);
    chip->setObjectName(u"codeChip"_s);
    chip->setFixedSize(chipWidth, 28);
    chip->setAccessibleName(download.errorCode() + u": "_s + code);
    column->addWidget(chip, 0, Qt::AlignHCenter);

    auto* bar = new PaintBox([=](QPainter& p, const QRectF& r) { p.fillRect(r, alpha(tone.accent, 0.35)); },
                             QSize(36, 3), content);
    bar->setFixedSize(36, 3);
    column->addWidget(bar, 0, Qt::AlignHCenter);

    auto* why = centred(text.why, profile_look::font(font(), 14), scheme.onSurfaceVariant, content);
    why->setObjectName(u"why"_s);
    column->addWidget(why);

    // Where it stopped.
    const QFont base = font();
    auto* path = new PaintBox(
        [=](QPainter& p, const QRectF& r) {
            const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(alpha(scheme.outlineVariant, 0.7), 1));
            p.setBrush(alpha(scheme.surface, 0.6));
            p.drawRoundedRect(box, 16, 16);
            QFont headingFont = profile_look::font(base, 12, 500);
            headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
            p.setFont(headingFont);
            p.setPen(scheme.onSurfaceVariant);
            p.drawText(r.adjusted(8, 12, -8, 0), Qt::AlignHCenter | Qt::AlignTop, t->errors().download().path().title());
            // The heading takes the top 36 pixels and the bottom margin 12, so the minimum height
            // of 138 leaves exactly 90 for the stops.
            paintPath(p, r.adjusted(8, 36, -8, -12), problem, tone, scheme, *t, base);
        },
        QSize(cardWidth - 48, 36 + 90 + 12), content);
    path->setObjectName(u"path"_s);
    path->setMinimumHeight(36 + 90 + 12);
    // The stops and labels are painted rather than made of widgets, so a screen reader learns
    // about the path from this text.
    path->setAccessibleName(pathAccessibleText(problem, *t));
    column->addWidget(path);

    // What to try.
    auto* tryRow = new QHBoxLayout;
    auto* bulb = new PaintBox(
        [=](QPainter& p, const QRectF& r) { profile_look::paintGlyph(p, Glyph::lightbulb, r, scheme.primary); },
        QSize(16, 16), content);
    bulb->setFixedSize(16, 16);
    tryRow->addWidget(bulb);
    QFont tryFont = profile_look::font(font(), 14, 500);
    tryFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    auto* tryLabel = centred(download.whatToTry(), tryFont, scheme.primary, content);
    // Replaces the centring from the helper; a leading alignment keeps the text beside the bulb
    // and switches sides with the layout direction.
    tryLabel->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    tryRow->addWidget(tryLabel, 1);
    column->addLayout(tryRow);

    auto* tips = new QFrame(content);
    tips->setObjectName(u"tips"_s);
    material::setKind(tips, material::Kind::outlinedCard);
    auto* tipsColumn = new QVBoxLayout(tips);
    tipsColumn->setContentsMargins(12, 4, 12, 4);
    tipsColumn->setSpacing(0);
    for (int i = 0; i < text.tips.size(); ++i) {
        // Dividers go between tips, not around them: three tips get two lines.
        if (i > 0) {
            auto* line = new PaintBox(
                [=](QPainter& p, const QRectF& r) { p.fillRect(r, alpha(scheme.outlineVariant, 0.5)); }, QSize(1, 1),
                tips);
            line->setFixedHeight(1);
            tipsColumn->addWidget(line);
        }
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 10, 0, 10);
        // Counts from one for the reader, and the same number ends the label's object name: the
        // first tip is "tip1".
        const QString number = QString::number(i + 1);
        auto* badge = new PaintBox(
            [=](QPainter& p, const QRectF& r) {
                p.setPen(Qt::NoPen);
                p.setBrush(alpha(scheme.primary, 0.12));
                p.drawEllipse(r);
                p.setFont(profile_look::font(base, 11, 700));
                p.setPen(scheme.primary);
                p.drawText(r, Qt::AlignCenter, number);
            },
            QSize(22, 22), tips);
        badge->setFixedSize(22, 22);
        // Top alignment keeps the number beside the first line when a tip wraps over several.
        row->addWidget(badge, 0, Qt::AlignTop);
        row->addSpacing(12);
        auto* tip = new QLabel(text.tips.at(i), tips);
        tip->setObjectName(u"tip"_s + number);
        tip->setWordWrap(true);
        tip->setFont(profile_look::font(font(), 14));
        row->addWidget(tip, 1);
        tipsColumn->addLayout(row);
    }
    column->addWidget(tips);

    // Technical details.
    auto* toggle = new QToolButton(content);
    toggle->setObjectName(u"technicalDetails"_s);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setIcon(AppIcons::icon(Glyph::code));
    toggle->setText(download.technicalDetails());
    toggle->setCheckable(true);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* toggleRow = new QHBoxLayout;
    toggleRow->addWidget(toggle, 1);
    // The painter reads turn_ through this, and turn_ is created further down. That works because
    // painting starts after the constructor has finished.
    chevron_ = new PaintBox(
        [this, scheme](QPainter& p, const QRectF& r) {
            profile_look::paintGlyph(p, Glyph::expandMore, r, scheme.onSurfaceVariant, turn_->value());
        },
        QSize(20, 20), content);
    chevron_->setFixedSize(20, 20);
    toggleRow->addWidget(chevron_);
    column->addLayout(toggleRow);
    connect(toggle, &QToolButton::clicked, this, &DownloadFailureDialog::toggleDetails);

    // Wraps inside the card: a long address breaks anywhere instead of widening the dialog.
    auto* details = new WrappedText(technicalText(args.failure, *t), content);
    details->setObjectName(u"details"_s);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    details->setFont(mono);
    // Pads the text inside the rounded background; being part of the document, it also counts in
    // the height the text asks for.
    details->document()->setDocumentMargin(12);
    // Codes and technical messages read from left to right whatever the language of the interface.
    details->setLayoutDirection(Qt::LeftToRight);
    details->setStyleSheet(u"QTextEdit { background: %1; color: %2; border-radius: 12px; }"_s.arg(
        scheme.surfaceContainerHighest.name(), scheme.onSurface.name()));
    // Matches the other starting values: expanded_ is false and turn_ begins at 0.
    details->hide();
    details_ = details;
    column->addWidget(details);
    turn_ = new Transition(container, std::chrono::milliseconds(200), 0, QEasingCurve::OutCubic, this);
    // Needs both objects, so it comes after the chevron and the transition are made. The empty
    // overload picks the update() without arguments.
    connect(turn_, &Transition::changed, chevron_, qOverload<>(&QWidget::update));
    opening_ = new HeightReveal(container, details, std::chrono::milliseconds(200), false);
    // Passed as a function because the content has no final width yet. The 2 * 24 repeats the
    // column's side margins and must change with them: a content 420 wide measures the text at
    // 372.
    opening_->setFullHeight([this] { return details_->heightForWidth(details_->parentWidget()->width() - 2 * 24); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* copy = material::button(download.copyDetails(), material::Kind::outlined, Glyph::contentCopy, content);
    copy->setObjectName(u"copyDetails"_s);
    copy->setMinimumHeight(44);
    // In a dialog a focused push button would otherwise take over the Enter key; without this,
    // Enter no longer closes the dialog through OK while the copy button has the focus.
    copy->setAutoDefault(false);
    // The text is put together now and kept by value, but the container is held by reference and
    // therefore has to outlive the dialog.
    connect(copy, &QPushButton::clicked, this, [&container, copied = copyText(args.failure, args.title, *t)] {
        dialog_support::copyText(container, copied, true);
    });
    auto* ok = material::button(t->common().ok(), material::Kind::filled, content);
    ok->setObjectName(u"ok"_s);
    ok->setMinimumHeight(44);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The stretches share the row 3 to 2: of 372 pixels, 360 remain after the spacing, giving 216
    // and 144 if both labels fit.
    buttons->addWidget(copy, 3);
    buttons->addWidget(ok, 2);
    column->addLayout(buttons);
    // Content 500 high opens a dialog of 628. At 700 the sum of 828 is cut to 760, and the column
    // scrolls in the 632 left under the badge.
    resize(cardWidth, std::min(760, badgeHeight + content->sizeHint().height()));
}

// The flag changes at once and names the goal, while detailsOpening() and chevronTurn() report how
// far the movements have come.
void DownloadFailureDialog::toggleDetails() {
    expanded_ = !expanded_;
    turn_->moveTo(expanded_ ? 180 : 0);
    opening_->setOpen(expanded_);
}

double DownloadFailureDialog::detailsOpening() const {
    return opening_->opening();
}

double DownloadFailureDialog::chevronTurn() const {
    return turn_->value();
}

void DownloadFailureDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Looked up anew at each paint, unlike the boxes in the column, which keep the colours copied
    // at construction.
    const ColorScheme& scheme = profile_look::schemeOf(QWidget::palette());
    const Tone tone = toneOf(args_.failure.problem.side(), scheme);
    p.fillRect(rect(), scheme.surfaceContainerHigh);
    // The band fading from the tone's container into the card.
    QLinearGradient band(0, 0, 0, 190);
    band.setColorAt(0, tone.container);
    band.setColorAt(1, alpha(tone.container, 0));
    p.fillRect(QRectF(0, 0, width(), 190), band);
    // The badge: a 96-pixel ring in the card colour with the accent's shadow, an 82-pixel gradient disc, the icon.
    const QPointF centre(width() / 2.0, badgeTop + 48);
    // Builds a soft shadow from six faint circles with radii from 56 down to 46. Where all
    // overlap, the opacity adds up to about 0.3. Shifted down by 8, the largest ends at 72 + 56 =
    // 128, just where the scrolling part begins.
    for (int i = 6; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(tone.accent, 0.35 / 6));
        p.drawEllipse(centre + QPointF(0, 8), 44 + i * 2.0, 44 + i * 2.0);
    }
    // Covers the middle of the shadow, so it has to follow the loop. The loop's missing pen stays
    // in force, leaving ring and disc without outlines.
    p.setBrush(scheme.surfaceContainerHigh);
    p.drawEllipse(centre, 48, 48);
    // The gradient runs between corners outside the circle: the disc's edge meets the diagonal
    // about 29 pixels from the centre, so it shows roughly the range from 0.15 to 0.85.
    QLinearGradient disc(centre - QPointF(41, 41), centre + QPointF(41, 41));
    disc.setColorAt(0, profile_look::over(QColor(Qt::white), 0.18, tone.accent));
    disc.setColorAt(1, tone.accent);
    p.setBrush(disc);
    p.drawEllipse(centre, 41, 41);
    profile_look::paintGlyph(p, badgeGlyph(args_.failure.problem), QRectF(centre - QPointF(20, 20), QSizeF(40, 40)),
                             tone.container);
}
