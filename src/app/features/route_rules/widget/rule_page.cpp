/*
 * Builds the editor of one route rule out of rows that show its working copy. Data runs in a
 * circle: a tap opens a dialog, the answer goes to the rule's notifier, and the page's listeners
 * rewrite the rows from the changed rule, so the tap handlers of the rows leave the subtitles
 * alone. A rule recognised as built-in locks the page: guarded rows then bring up a shaking notice
 * instead of a dialog, and the save button gives way to the duplicate button. The working copy has
 * to load before any row is built; if that fails, an error text takes the rows' place.
 */
#include "features/route_rules/widget/rule_page.h"

#include "async/detached.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/theme/widget/current_scheme.h"
#include "core/utils/clock_provider.h"
#include "core/theme/widget/material_controls.h"
#include "features/route_rules/builtin_rule.h"
#include "features/route_rules/rule_presentation.h"
#include "features/route_rules/widget/setting_rows.h"
#include "features/settings/widget/preference_rows.h"
#include "gen/translations.h"

#include <QEasingCurve>
#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <cmath>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

// One switch for all notices of the process. It is read when a notice is told to move, so a change
// does not touch an animation that is already running.
bool noticeAnimations = true;

// Gives the name declared in the proto schema, which is also the key of the label tables. A number
// without a name there, say 99, comes back as "99", so a row still has something to show.
QString enumText(const google::protobuf::EnumDescriptor* type, int number) {
    const auto* value = type->FindValueByNumber(number);
    return value ? QString::fromStdString(value->name()) : QString::number(number);
}

} // namespace

double lockedNoticeShake(double t) {
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0));
    // Stretch ends at 1/6, 3/6, 5/6 and 1 of the time.
    static constexpr double ends[] = {0.0, 1.0 / 6, 3.0 / 6, 5.0 / 6, 1.0};
    // offsets[i] is the position reached at ends[i], so both arrays and the loop bound must change
    // together. First and last are 0, so that the notice starts and stops in its place.
    static constexpr double offsets[] = {0, -8, 8, -4, 0};
    for (int i = 1; i < 5; ++i) {
        // The ends rise, so the first one not passed closes the right stretch; i starts at 1
        // because the stretch's beginning is read from i − 1.
        if (eased <= ends[i]) {
            const double f = (eased - ends[i - 1]) / (ends[i] - ends[i - 1]);
            return offsets[i - 1] + (offsets[i] - offsets[i - 1]) * f;
        }
    }
    return 0;
}

LockedNotice::LockedNotice(const QString& text, platform::Clock& clock, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , animation_(new QVariantAnimation(this))
    , reveal_(new QVariantAnimation(this))
    , clock_(clock) {
    setObjectName(u"lockedNotice"_s);
    setAccessibleName(text);
    // Hidden explicitly, because a child that was not would be shown along with the page.
    setVisible(false);
    animation_->setDuration(400);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    // The shake moves only what is painted, so a repaint is enough; the reveal changes the height
    // as well and goes through setRevealed.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
        shake_ = lockedNoticeShake(t.toDouble());
        update();
    });
    reveal_->setDuration(200);
    connect(reveal_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setRevealed(value.toDouble()); });
    // Sliding in and sliding out both end here. After sliding in revealed_ is 1 and the notice has
    // to stay.
    connect(reveal_, &QVariantAnimation::finished, this, [this] {
        if (revealed_ <= 0)
            setVisible(false);
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setRevealed(0);
}

// Room for two lines of text and 24 around them, but at least 48: a font height of 16 gives 2 × 16
// + 24 = 56, one of 10 gives 44 and is raised to 48.
int LockedNotice::fullHeight() const {
    return std::max(48, fontMetrics().height() * 2 + 24);
}

// Fixing the height makes the layout move the rows below at each step: with a full height of 56, a
// value of 0.5 leaves 28. The same value serves paintEvent as opacity.
void LockedNotice::setRevealed(double value) {
    revealed_ = value;
    setFixedHeight(int(std::lround(fullHeight() * value)));
    update();
}

// Slides from wherever the notice is now, not from an end: a tap while it is at 0.4 on its way out
// brings it back from 0.4 without a jump. It is made visible before the start because the finished
// handler can only hide it.
void LockedNotice::revealTo(double target) {
    reveal_->stop();
    if (target > 0)
        setVisible(true);
    // Without an animation there is no finished signal, so the visibility is settled here too.
    if (!noticeAnimations) {
        setRevealed(target);
        setVisible(target > 0);
        return;
    }
    reveal_->setStartValue(revealed_);
    reveal_->setEndValue(target);
    reveal_->start();
}

void LockedNotice::setAnimationsEnabled(bool enabled) {
    noticeAnimations = enabled;
}

void LockedNotice::highlight() {
    revealTo(1);
    // Each tap puts a new timer in place of the previous one, so the 2.5 s count from the last
    // tap.
    hide_ = clock_.schedule(std::chrono::milliseconds(2500), [this] { revealTo(0); });
    if (noticeAnimations) {
        // start() does nothing on a running animation; stopping it first lets each tap shake from
        // the beginning.
        animation_->stop();
        animation_->start();
    }
}

void LockedNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = currentScheme(palette());
    painter.setOpacity(revealed_);
    // Shifts the drawing only; the widget keeps its place in the layout while it shakes.
    painter.translate(shake_, 0);
    // Laid out at full height and cut by the height it has while it grows or shrinks.
    const QRectF box = QRectF(0, 0, width(), fullHeight()).adjusted(16, 4, -16, -4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.errorContainer);
    painter.drawRoundedRect(box, 12, 12);
    const bool rtl = isRightToLeft();
    const QRectF icon(rtl ? box.right() - 12 - 18 : box.left() + 12, box.center().y() - 9, 18, 18);
    AppIcons::icon(Glyph::lock, scheme.onErrorContainer).paint(&painter, icon.toRect());
    painter.setPen(scheme.onErrorContainer);
    // Both directions leave the same text width: 12 before the icon, 18 for it, 12 between it and
    // the text and 12 at the far end make the 54 taken off the box.
    const QRectF text = rtl ? QRectF(box.left() + 12, box.top(), box.width() - 54, box.height())
                            : QRectF(icon.right() + 12, box.top(), box.right() - icon.right() - 24, box.height());
    // The sides are already chosen by hand for right to left, so AlignAbsolute keeps Qt from
    // swapping left and right once more.
    painter.drawText(text, Qt::AlignVCenter | Qt::TextWordWrap | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text_);
}

RulePage::RulePage(platform::ProviderContainer& container, std::optional<int> orderId, QWidget* parent)
    : OptionPage(container, u"rulePage"_s, parent)
    , id_{orderId} {
    const auto t = texts();
    const auto& texts = t->pages().settings().routing().routeRule();
    setTitle(texts.rule().title());
    duplicate_ = material::button(texts.duplicate(), material::Kind::text, Glyph::contentCopy, this);
    duplicate_->setObjectName(u"duplicateRule"_s);
    // Stays hidden until setLocked finds a built-in rule, and so also when loading fails.
    duplicate_->setVisible(false);
    // A new rule named like a built-in one has no stored rule to copy.
    duplicate_->setEnabled(id_.orderId.has_value());
    connect(duplicate_, &QPushButton::clicked, this, [this] { duplicate(); });
    actions()->addWidget(duplicate_);
    save_ = material::iconButton(Glyph::check, t->common().ok(), this);
    save_->setObjectName(u"saveRule"_s);
    connect(save_, &QToolButton::clicked, this, [this] { save(); });
    actions()->addWidget(save_);
    // Added to the column before everything else, so it opens above the rows and pushes them down.
    notice_ = new LockedNotice(texts.rule().builtinReadOnly(), *container.read(clockProvider), content());
    column()->addWidget(notice_);
    try {
        // The empty listener is kept for its subscription, not for its calls; the read after it is
        // where a rule that cannot be loaded shows itself by throwing.
        keep(container.listen(ruleNotifierProvider(id_), [](const WorkingRule&) {}));
        container.read(ruleNotifierProvider(id_));
    } catch (...) {
        auto* missing = new QLabel(t->errors().unexpected(), content());
        missing->setObjectName(u"error"_s);
        missing->setAlignment(Qt::AlignCenter);
        column()->addWidget(missing);
        // There is nothing to save and build() is not reached, so the page has no rows that could
        // touch the notifier.
        save_->setEnabled(false);
        return;
    }
    // Firing at once gives the button its first state; from then on it follows whether the rule
    // has been edited.
    keep(container.listen(isRuleEditedProvider(id_), [this](bool edited) { save_->setEnabled(edited); },
                          {.fireImmediately = true}));
    build();
}

// Calls show with the rule at once, which fills a new row, and again on each notification of the
// working rule, whichever field changed. The field is not used to filter, so show must bear being
// called with an unchanged value.
void RulePage::listen(RuleEnum field, std::function<void(const config::Rule&)> show) {
    Q_UNUSED(field);
    keep(container_.listen(
        ruleNotifierProvider(id_), [show = std::move(show)](const WorkingRule& working) { show(working.rule); },
        {.fireImmediately = true}));
}

// locked_ is read at the tap and not when the row is built, so the same row follows the page when
// it is locked or unlocked later.
void RulePage::guard(PreferenceRow* row, std::function<void()> edit) {
    connect(row, &PreferenceRow::activated, this, [this, edit = std::move(edit)] {
        if (locked_)
            lock();
        else
            edit();
    });
}

void RulePage::build() {
    const auto t = texts();
    const auto& texts = t->pages().settings().routing().routeRule().rule();
    auto& dialogs = container_.notifier(dialogNotifierProvider);
    // Looks the notifier up at each use. The dialogs' coroutines take it as a function and call it
    // only after checking that the page still exists, since it goes through this.
    const auto notifier = [this]() -> RuleNotifier& { return container_.notifier(ruleNotifierProvider(id_)); };

    // 1: name
    auto* nameRow = new PreferenceRow(Glyph::label, present(RuleEnum::name, *t), content());
    nameRow->setObjectName(u"name"_s);
    nameRow->setNoIcon();
    column()->addWidget(nameRow);
    listen(RuleEnum::name, [nameRow, empty = t->common().empty()](const config::Rule& rule) {
        const QString value = QString::fromStdString(rule.name());
        nameRow->setSubtitle(value.isEmpty() ? empty : value);
    });
    guard(nameRow, [this, &dialogs, notifier, title = nameRow->title()] {
        const QString current = QString::fromStdString(container_.read(ruleNotifierProvider(id_)).rule.name());
        QPointer<RulePage> self(this);
        // The coroutine gets everything as parameters, which are copied into its frame; captures
        // would die with the temporary lambda at the first suspension. The page may be closed
        // while the dialog is open, hence the QPointer. No answer leaves the rule alone, while an
        // empty text is an answer and clears the name.
        platform::startDetached([](QCoro::Task<std::optional<QString>> asking, QPointer<RulePage> page,
                                   std::function<RuleNotifier&()> target) -> QCoro::Task<void> {
            const auto text = co_await asking;
            if (text && page)
                target().update(*text, RuleEnum::name);
        }(dialogs.showSettingText(title, {}, current), self, notifier));
    });

    // A radio row over an enumeration of the rule.
    const auto radio = [&](RuleEnum field, const char* objectName, QList<int> choices, int defaultValue,
                           const google::protobuf::EnumDescriptor* type, QHash<QString, QString> labels,
                           std::function<int(const config::Rule&)> current) {
        auto* row = new PreferenceRow(Glyph::tune, present(field, *t), content());
        row->setObjectName(QString::fromLatin1(objectName));
        row->setNoIcon();
        column()->addWidget(row);
        listen(field, [row, type, labels, current](const config::Rule& rule) {
            const QString name = enumText(type, current(rule));
            row->setSubtitle(labels.value(name, name));
        });
        // Captures by value because the handler outlives build(), where these are locals. The
        // selected value is read at the tap, so the dialog opens on the current one.
        guard(row, [this, &dialogs, notifier, row, field, choices, defaultValue, type, labels, current] {
            const int selected = current(container_.read(ruleNotifierProvider(id_)).rule);
            QPointer<RulePage> self(this);
            platform::startDetached([](QCoro::Task<std::optional<int>> asking, QPointer<RulePage> page,
                                       std::function<RuleNotifier&()> target, RuleEnum f) -> QCoro::Task<void> {
                const auto value = co_await asking;
                if (value && page)
                    target().update(*value, f);
            }(dialogs.showSettingRadio<int>(row->title(), choices, selected, defaultValue, labels,
                                            [type](const int& n) { return enumText(type, n); }),
                                                self, notifier, field));
        });
    };
    radio(RuleEnum::outbound, "outbound", {config::proxy, config::direct, config::direct_with_fragment, config::block},
          config::direct, config::Outbound_descriptor(), rule_presentation::labelsOf(texts.outbound()),
          [](const config::Rule& rule) { return int(rule.outbound()); });
    column()->addWidget(new SettingDivider(QString(), content()));
    addListRow(RuleEnum::ruleSet, true);
    column()->addWidget(new SettingDivider(texts.onlyTunMode(), content()));
    addListRow(RuleEnum::packageName, false, true, true);
    addListRow(RuleEnum::processName);
    addListRow(RuleEnum::processPath);
    column()->addWidget(new SettingDivider(QString(), content()));
    radio(RuleEnum::network, "network", {config::all, config::tcp, config::udp}, config::all,
          config::Network_descriptor(), rule_presentation::labelsOf(texts.network()),
          [](const config::Rule& rule) { return int(rule.network()); });
    addListRow(RuleEnum::portRange);
    addListRow(RuleEnum::sourcePortRange);

    // 13: protocols
    auto* protocol = new PreferenceRow(Glyph::tune, present(RuleEnum::protocol, *t), content());
    protocol->setObjectName(u"protocol"_s);
    protocol->setNoIcon();
    column()->addWidget(protocol);
    const auto protocolLabels = rule_presentation::labelsOf(texts.protocol());
    // Turns the stored numbers into names, the form in which the checkbox dialog and the label
    // table handle protocols.
    const auto protocolNames = [](const config::Rule& rule) {
        QStringList names;
        for (int p : rule.protocols())
            names << enumText(config::Protocol_descriptor(), p);
        return names;
    };
    listen(RuleEnum::protocol, [protocol, protocolLabels, protocolNames, empty = t->common().empty()](
                                   const config::Rule& rule) {
        QStringList labels;
        for (const auto& name : protocolNames(rule))
            labels << protocolLabels.value(name, name);
        // With no protocol chosen, the label filed under the empty key is shown, or the common
        // "empty" text if there is none.
        protocol->setSubtitle(labels.isEmpty() ? protocolLabels.value(QString(), empty) : labels.join(u", "_s));
    });
    guard(protocol, [this, &dialogs, notifier, protocol, protocolLabels, protocolNames] {
        const QStringList selected = protocolNames(container_.read(ruleNotifierProvider(id_)).rule);
        QPointer<RulePage> self(this);
        platform::startDetached([](QCoro::Task<std::optional<QStringList>> asking, QPointer<RulePage> page,
                                   std::function<RuleNotifier&()> target) -> QCoro::Task<void> {
            const auto names = co_await asking;
            // Only a missing answer is dropped; an empty list goes on and clears the protocols.
            if (!names || !page)
                co_return;
            QList<int> numbers;
            for (const auto& name : *names) {
                // Back from names to numbers; a name the schema does not know is left out.
                if (const auto* value = config::Protocol_descriptor()->FindValueByName(name.toStdString()))
                    numbers << value->number();
            }
            target().update(numbers, RuleEnum::protocol);
        }(dialogs.showSettingCheckbox(protocol->title(), selected, protocolLabels), self, notifier));
    });
    column()->addWidget(new SettingDivider(QString(), content()));
    addListRow(RuleEnum::ipCidr);
    addListRow(RuleEnum::sourceIpCidr);
    column()->addWidget(new SettingDivider(QString(), content()));
    addListRow(RuleEnum::domain);
    addListRow(RuleEnum::domainSuffix);
    addListRow(RuleEnum::domainKeyword);
    addListRow(RuleEnum::domainRegex);
    column()->addSpacing(24);

    // Naming a rule with a built-in key locks the page at once.
    keep(container_.listen(
        ruleNotifierProvider(id_).select([](const WorkingRule& working) { return builtinRuleOf(working.rule).has_value(); }),
        [this](bool builtin) { setLocked(builtin); }, {.fireImmediately = true}));
}

// List rows do not pass through guard: on a locked page they still open, but only to show their
// values. The object name doubles as the key by which the tap handler finds the row again.
void RulePage::addListRow(RuleEnum field, bool shortenUrls, bool appInfo, bool platformMark) {
    const auto t = texts();
    auto* list = new SettingGenericList(container_, present(field, *t), {shortenUrls, appInfo, platformMark}, content());
    list->setObjectName(enumName(field));
    column()->addWidget(list);
    listen(field, [list, field](const config::Rule& rule) {
        auto values = rule_fields::textList(rule, field);
        // The listener also runs when other fields change, so an unchanged list is not set again.
        if (values != list->values())
            list->setValues(std::move(values));
    });
    list->setTapAction([this, field] {
        // A locked page shows the values instead of opening the editor.
        if (locked_) {
            if (auto* row = findChild<SettingGenericList*>(enumName(field)); row && !row->values().isEmpty())
                row->showAll();
            return;
        }
        if (platform::Router* router = container_.read(appRouterNotifierProvider))
            platform::startDetached(router->pushNamed(
                u"genericList"_s, {{u"orderId"_s, id_.toString()}, {u"ruleEnum"_s, enumName(field)}}));
    });
}

// Save and duplicate are never offered together: a locked page can only be copied, an open one
// only saved.
void RulePage::setLocked(bool locked) {
    locked_ = locked;
    const auto t = texts();
    setTitle(locked ? t->pages().settings().routing().builtinRules().tag()
                    : t->pages().settings().routing().routeRule().rule().title());
    duplicate_->setVisible(locked);
    save_->setVisible(!locked);
}

void RulePage::lock() {
    notice_->highlight();
}

// The two failures end differently. An exception keeps the page open with its edits; a result of
// false shows the message that the rule is gone and still closes the page, like a success.
void RulePage::save() {
    bool saved = false;
    try {
        saved = container_.notifier(ruleNotifierProvider(id_)).save();
    } catch (...) {
        // The store logs a failed write; the working copy stays for another try.
        container_.read(inAppNotificationControllerProvider)->showErrorToast(texts()->errors().unexpected());
        return;
    }
    if (!saved)
        container_.read(inAppNotificationControllerProvider)
            ->showErrorToast(texts()->pages().settings().routing().routeRule().rule().goneNotSaved());
    if (platform::Router* router = container_.read(appRouterNotifierProvider))
        platform::startDetached(router->pop());
}

void RulePage::duplicate() {
    // The id becomes unsigned below, where −1 would turn into 4294967295, so ids that are missing
    // or negative stop here.
    if (!id_.orderId || *id_.orderId < 0)
        return;
    quint32 copy = 0;
    try {
        copy = container_.notifier(rulesNotifierProvider).duplicateRule(static_cast<quint32>(*id_.orderId));
    } catch (...) {
        container_.read(inAppNotificationControllerProvider)->showErrorToast(texts()->errors().unexpected());
        return;
    }
    container_.read(inAppNotificationControllerProvider)
        ->showSuccessToast(texts()->pages().settings().routing().routeRule().duplicated());
    // Goes on to the copy's own page, which has a new id and can be edited if the copy is no
    // longer recognised as built-in.
    if (platform::Router* router = container_.read(appRouterNotifierProvider))
        platform::startDetached(router->goNamed(u"rule"_s, {{u"orderId"_s, QString::number(copy)}}));
}
