/*
 * Builds the dialog that sets up a bulk speed test, paints its summary and stores the choices. One
 * plan object holds the selection: the constructor fills it from the arguments and stored options,
 * each card of buttons writes one value into it, and a refresh then recomputes the summary from
 * it. Choosing other proxies also rebuilds the card of limits, since its choices depend on the
 * plan. Nothing is stored before the start button is pressed, so cancelling leaves the options as
 * they were. The summary is created after the cards, and refreshing does nothing until it exists.
 */
#include "features/proxy/widget/speed_test_dialog.h"

#include "async/detached.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/connection_button_theme.h"
#include "core/theme/widget/material_controls.h"
#include "core/widget/transition.h"
#include "features/proxy/model/proxy_tile_look.h"
#include "features/proxy/notifier/proxies_overview_notifier.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The speed-test summary's warning orange.
QColor speedTestWarning(bool dark) {
    // Both values have alpha FF, so the colour is opaque; the lighter orange is for the dark
    // scheme.
    return QColor::fromRgba(dark ? 0xFFFFB74D : 0xFFEF6C00);
}

} // namespace

// The total of the test and what it means, in the accent colour (orange from 500 MB); the colour changes over
// 250 ms on the clock provider, at once with "reduce animations".
class SpeedTestSummary : public QWidget {
public:
    SpeedTestSummary(platform::ProviderContainer& container, QWidget* parent)
        : QWidget(parent)
        , fade_(new Transition(container, std::chrono::milliseconds(SpeedTestDialog::accentChangeMs), 1,
                               QEasingCurve::InOutCubic, this)) {
        setObjectName(u"summary"_s);
        setMinimumHeight(92);
        // Each step of the fade repaints the widget, because paintEvent reads the mixed colour
        // anew.
        connect(fade_, &Transition::changed, this, qOverload<>(&QWidget::update));
    }
    // Takes over new texts, icon and accent together. Only the accent fades; texts and icon switch
    // at the next paint.
    void present(const QString& amount, const QString& description, const QColor& accent, Glyph glyph) {
        amount_ = amount;
        description_ = description;
        glyph_ = glyph;
        // The texts are painted by hand rather than held in labels, so assistive tools get them
        // from this name.
        setAccessibleName(amount + u' ' + description);
        // The first call finds target_ invalid and has no colour to fade from. A hidden widget
        // also takes the accent at once, so the dialog opens in its final colour.
        if (!target_.isValid() || !isVisible()) {
            from_ = target_ = accent;
            fade_->jumpTo(1);
        } else if (accent != target_) {
            // From the colour shown now, also in the middle of a change.
            from_ = this->accent();
            // Must follow the line above: accent() mixes from_ with the old target_, so assigning
            // target_ first would make the fade start from a wrong colour.
            target_ = accent;
            fade_->jumpTo(0);
            fade_->moveTo(1);
        }
        // Needed even when the accent stays the same, as the texts or the icon may have changed.
        update();
    }
    // The colour on screen now: from_ at progress 0, target_ at progress 1, a mix in between.
    QColor accent() const { return lerpColor(from_, target_, fade_->value()); }
    double accentShown() const { return fade_->value(); }
    const QString& amount() const { return amount_; }
    const QString& description() const { return description_; }

protected:
    // Paints a rounded card, an icon circle at the leading edge and two texts beside it, mirrored
    // by hand for right-to-left layouts. With a width of 400 the circle spans 16 to 56 and the
    // text 68 to 384; mirrored, the circle spans 344 to 384 and the text 16 to 332. Both ways the
    // text is 316 wide with a gap of 12.
    void paintEvent(QPaintEvent*) override {
        const ColorScheme scheme = currentScheme(palette());
        const QColor shown = accent();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(blended(shown, 0.12, scheme.surfaceContainerHigh));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF circle(rtl ? width() - 16 - 40 : 16, (height() - 40) / 2.0, 40, 40);
        painter.setBrush(blended(shown, 0.18, scheme.surfaceContainerHigh));
        painter.drawEllipse(circle);
        // The pixmap is requested in device pixels and then tagged with the ratio, so it stays
        // sharp at 22 logical pixels: at ratio 2 it holds 44 by 44. The offset of 11 below is half
        // the logical size and centres it.
        QPixmap icon = AppIcons::pixmap(glyph_, QSize(22, 22) * devicePixelRatioF(), shown);
        icon.setDevicePixelRatio(devicePixelRatioF());
        painter.drawPixmap(circle.center() - QPointF(11, 11), icon);
        const QRectF text = rtl ? QRectF(16, 14, width() - 16 - 40 - 12 - 16, height() - 28)
                                : QRectF(circle.right() + 12, 14, width() - circle.right() - 12 - 16, height() - 28);
        QFont big = font();
        big.setPixelSize(22);
        big.setBold(true);
        painter.setFont(big);
        painter.setPen(shown);
        // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout; the side
        // has already been chosen here, and a second swap would undo it.
        const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        painter.save();
        // The amount is laid out left to right in every language so that its parts keep their
        // order. The restore below brings back the widget's direction for the description.
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.drawText(QRectF(text.left(), text.top(), text.width(), 26), Qt::AlignVCenter | start, amount_);
        painter.restore();
        QFont small = font();
        small.setPixelSize(12);
        painter.setFont(small);
        painter.setPen(scheme.onSurfaceVariant);
        // The description gets what the 26 pixel amount line leaves: at the minimum height of 92
        // that is 92 - 28 - 26 = 38 pixels, with word wrap.
        painter.drawText(QRectF(text.left(), text.top() + 26, text.width(), text.height() - 26),
                         Qt::AlignTop | start | Qt::TextWordWrap, description_);
    }

private:
    QString amount_;
    QString description_;
    QColor from_;
    QColor target_;
    Glyph glyph_ = Glyph::upload;
    Transition* fade_;
};

// Fills the plan first, since the cards take their choices and checked buttons from it, then adds
// the cards, the summary and the buttons from top to bottom. The texts are held by a shared
// pointer because later clicks read them again.
SpeedTestDialog::SpeedTestDialog(const SpeedTestDialogArgs& args, platform::ProviderContainer& container,
                                 QWidget* parent)
    : QDialog(parent)
    , container_(container)
    , texts_(dialog_support::textsOf(container)) {
    setObjectName(u"speedTestDialog"_s);
    const auto& t = texts_->pages().proxies().speedTest();
    plan_.shownCount = args.shownCount;
    plan_.chosenCount = args.chosenCount;
    plan_.offerLimit = args.offerLimit;
    plan_.direction = container.read(ConfigOptions::speedTestDirection);
    plan_.size = container.read(ConfigOptions::uploadTestSize);
    plan_.limit = container.read(ConfigOptions::uploadTestLimit);

    DialogFrame frame(this, t.title(), Glyph::speed);
    auto* content = new QWidget;
    content->setMaximumWidth(420);
    sections_ = new QVBoxLayout(content);
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(10);

    const QList<std::pair<QString, qint64>> directions{
        {t.download(), qint64(SpeedTestDirection::download)},
        {t.upload(), qint64(SpeedTestDirection::upload)},
        {t.both(), qint64(SpeedTestDirection::both)}};
    sections_->addWidget(section(t.what(), {}, directions, qint64(plan_.direction), u"direction"_s,
                                 [this](qint64 value) { plan_.direction = SpeedTestDirection(value); },
                                 {Glyph::arrowDownward, Glyph::arrowUpward, Glyph::swapVert}));
    // Without a chosen count there is nothing to pick between, so the card is left out and the
    // plan keeps its own default target. A count of 0 still shows the card, but with the second
    // button disabled.
    if (plan_.chosenCount) {
        const QList<std::pair<QString, qint64>> targets{
            {t.shown(plan_.shownCount), qint64(SpeedTestTarget::shown)},
            {t.chosen(*plan_.chosenCount), qint64(SpeedTestTarget::chosen)}};
        sections_->addWidget(section(t.which(), {}, targets, qint64(plan_.target), u"target"_s,
                                     [this](qint64 value) {
                                         plan_.target = SpeedTestTarget(value);
                                         // The target can change how many proxies are counted, and
                                         // with that the limits on offer. The summary needs no
                                         // call here, as the button handler refreshes it
                                         // afterwards.
                                         rebuildLimits();
                                     },
                                     {}, {true, *plan_.chosenCount > 0}));
    }
    QList<std::pair<QString, qint64>> sizes;
    for (const qint64 size : plan_.sizeChoices())
        sizes.append({texts_->pages().settings().general().megabytes(size), size});
    sections_->addWidget(section(t.amount(), t.amountHint(), sizes, plan_.size, u"size"_s,
                                 [this](qint64 value) { plan_.size = value; }));
    // Called before the spacing and the summary are added, so that the limit card, appended at the
    // end, lands right below the sizes.
    rebuildLimits();
    sections_->addSpacing(4);

    summary_ = new SpeedTestSummary(container, content);
    sections_->addWidget(summary_);
    clear_ = material::button(t.clear(), material::Kind::text, Glyph::deleteSweep, content);
    clear_->setObjectName(u"clearResults"_s);
    clear_->setForegroundRole(QPalette::BrightText);
    connect(clear_, &QPushButton::clicked, this, [this] {
        const auto& texts = texts_->pages().proxies().speedTest();
        // The clearing runs detached and the click does not wait for it; the button changes its
        // text and icon at once.
        platform::startDetached(container_.notifier(proxiesOverviewNotifierProvider).clearSpeedTests());
        clear_->setText(texts.cleared());
        clear_->setIcon(AppIcons::icon(Glyph::check));
        // Nothing enables the button again, so results can be cleared once per opened dialog.
        clear_->setEnabled(false);
    });
    sections_->addWidget(clear_, 0, Qt::AlignTrailing);
    frame.addBody(content, true, 300, 420);

    auto* cancel = frame.addButton(texts_->common().cancel(), material::Kind::text, u"cancel"_s);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* startButton = frame.addButton(t.start(), material::Kind::filled, u"start"_s);
    startButton->setIcon(AppIcons::icon(Glyph::speed, IconRole::onPrimary));
    startButton->setDefault(true);
    connect(startButton, &QPushButton::clicked, this, &SpeedTestDialog::start);
    // Being both default and focused, the button lets the keyboard start a test with the
    // preselected choices right away.
    startButton->setFocus();
    // The first refresh that has a summary to fill; the earlier steps only prepared the plan.
    refresh();
}

// Builds one card of mutually exclusive buttons. Values travel as qint64 so that enums, sizes and
// limits share this code; each callback casts back to its own type. The lists of glyphs and
// enabled flags may be shorter than the choices: a button past their end gets no icon and is
// enabled. The card has no parent until the caller puts it into the layout.
QWidget* SpeedTestDialog::section(const QString& title, const QString& hint,
                                  const QList<std::pair<QString, qint64>>& choices, qint64 current,
                                  const QString& name, std::function<void(qint64)> choose, const QList<Glyph>& glyphs,
                                  const QList<bool>& enabled) {
    // A card with a centred title line above its choices.
    auto* box = new QFrame;
    material::setKind(box, material::Kind::card);
    box->setObjectName(name + u"Section"_s);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto* heading = new QLabel(box);
    heading->setAlignment(Qt::AlignCenter);
    // Rich text lets the hint have its own colour, so title and hint must both be escaped, or a
    // "<" in a translation would be read as markup.
    heading->setTextFormat(Qt::RichText);
    QString text = title.toHtmlEscaped();
    if (!hint.isEmpty()) {
        QColor muted = currentScheme(palette()).onSurfaceVariant;
        muted.setAlphaF(0.7);
        // HexArgb writes the alpha into the colour name; the default format would drop it and show
        // the hint at full strength.
        text += u" <span style=\"color:%1\">· %2</span>"_s.arg(muted.name(QColor::HexArgb), hint.toHtmlEscaped());
    }
    heading->setText(text);
    layout->addWidget(heading);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int i = 0; i < choices.size(); ++i) {
        // Picks the shape by position: three choices become first, middle and last, two become
        // first and last, and a single one gets its own closed shape.
        const auto kind = choices.size() == 1 ? material::Kind::segmentOnly
                          : i == 0            ? material::Kind::segmentFirst
                          : i == choices.size() - 1 ? material::Kind::segmentLast
                                                    : material::Kind::segmentMiddle;
        auto* button = i < glyphs.size() ? material::button(choices[i].first, kind, glyphs[i], box)
                                         : material::button(choices[i].first, kind, box);
        // The name joins the card and the value, so the button for all proxies is "limit_0".
        button->setObjectName(name + u'_' + QString::number(choices[i].second));
        button->setCheckable(true);
        button->setChecked(choices[i].second == current);
        button->setEnabled(i >= enabled.size() || enabled[i]);
        button->setMinimumWidth(0);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        // Copied because the handler runs long after the caller's list of choices is gone.
        const qint64 value = choices[i].second;
        connect(button, &QPushButton::clicked, this, [this, choose, value] {
            // The plan must be changed before the refresh, which reads it to describe the new
            // selection.
            choose(value);
            refresh();
        });
        row->addWidget(button);
    }
    layout->addLayout(row);
    return box;
}

// Replaces the limit card with one for the current plan, or just removes it when the plan shows no
// limit.
void SpeedTestDialog::rebuildLimits() {
    // The position is read before the pointer is cleared. The old card stays in the layout until
    // the event loop deletes it, so the index remains valid and the new card goes in its place.
    const int at = limitSection_ ? sections_->indexOf(limitSection_) : sections_->count();
    if (limitSection_) {
        limitSection_->deleteLater();
        limitSection_ = nullptr;
    }
    if (!plan_.showsLimit())
        return;
    const auto& t = texts_->pages().proxies().speedTest();
    QList<std::pair<QString, qint64>> limits;
    for (const qint64 limit : plan_.limitChoices())
        limits.append({QString::number(limit), limit});
    // The value 0 stands for no limit; its label adds the number of proxies, such as 80, to the
    // word for all.
    limits.append({t.all() + u' ' + QString::number(plan_.count()), 0});
    // The checked button follows the effective limit, while plan_.limit changes only when a button
    // is clicked.
    limitSection_ = section(t.proxies(), t.proxiesHint(), limits, plan_.effectiveLimit(), u"limit"_s,
                            [this](qint64 value) { plan_.limit = value; });
    sections_->insertWidget(at, limitSection_);
}

double SpeedTestDialog::accentShown() const {
    return summary_ ? summary_->accentShown() : 1;
}

// Derives accent, description and icon from the plan and hands them to the summary. It changes
// nothing in the plan, so it can run after any choice.
void SpeedTestDialog::refresh() {
    if (!summary_)
        return;
    const auto& t = texts_->pages().proxies().speedTest();
    const bool dark = currentScheme(palette()).brightness == Brightness::dark;
    const QColor accent = plan_.large() ? speedTestWarning(dark) : currentScheme(palette()).primary;
    QStringList description;
    // With size 10 and limit 20 the text is through(10, 20); with limit 0 and 80 proxies it is
    // throughAll(10, 80). Testing both directions adds a second part after a comma.
    if (const qint64 limit = plan_.effectiveLimit(); limit >= 1)
        description << t.through(plan_.size, limit);
    else
        description << t.throughAll(plan_.size, plan_.count());
    if (plan_.direction == SpeedTestDirection::both)
        description << t.bothWays();
    const Glyph glyph = plan_.direction == SpeedTestDirection::download ? Glyph::arrowDownward
                        : plan_.direction == SpeedTestDirection::upload ? Glyph::arrowUpward
                                                                        : Glyph::swapVert;
    summary_->present(plan_.amountText(), description.join(u", "_s), accent, glyph);
}

void SpeedTestDialog::start() {
    // The stores below are asynchronous and the dialog may be destroyed meanwhile; the guarded
    // pointer then becomes null.
    QPointer<SpeedTestDialog> self(this);
    // A copy, so that clicks made while the choices are being stored do not alter what this start
    // uses.
    const SpeedTestPlan plan = plan_;
    auto& container = container_;
    // The lambda captures nothing and takes its data as parameters: those live in the coroutine's
    // frame, while captures would die with the temporary lambda at the first suspension. The
    // container is passed by reference and must outlive the stores.
    platform::startDetached([](QPointer<SpeedTestDialog> dialog, platform::ProviderContainer& options,
                               SpeedTestPlan chosen) -> QCoro::Task<void> {
        // Each choice is stored before the next, then the dialog closes if it is still open.
        co_await options.notifier(ConfigOptions::speedTestDirection).update(chosen.direction);
        co_await options.notifier(ConfigOptions::uploadTestSize).update(chosen.size);
        // When no limit was offered, the stored one is left untouched.
        if (chosen.offerLimit)
            co_await options.notifier(ConfigOptions::uploadTestLimit).update(chosen.limit);
        // Checked only after the last wait, since the dialog can vanish during any of them. The
        // target is not stored, only returned as the result.
        if (dialog)
            dialog_result::closeWith(dialog, chosen.target);
    }(self, container, plan));
}
