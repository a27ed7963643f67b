#pragma once

#include "async/detached.h"
#include "async/subscription.h"
#include "core/model/optional_range.h"
#include "core/preferences/preferences_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/theme/app_icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;

// One list row of an option page: icon, title, subtitle and a trailing view. A tap (or Enter/Space) emits
// activated unless the row is disabled.
class PreferenceRow : public QWidget {
    Q_OBJECT

public:
    PreferenceRow(Glyph glyph, const QString& title, QWidget* parent = nullptr);

    void setGlyph(Glyph glyph);
    void setNoIcon();
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setSubtitleRole(QPalette::ColorRole role);
    QString title() const;
    QString subtitle() const;
    QLabel* subtitleLabel() const { return subtitle_; }
    // Puts a view at the end of the row (the row keeps it).
    void addTrailing(QWidget* view);
    // Subscriptions the row keeps for as long as it lives.
    void keep(platform::Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

Q_SIGNALS:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    QHBoxLayout* trailing_;
    std::optional<Glyph> glyph_;
    bool hovered_ = false;
    std::vector<platform::Subscription> subscriptions_;
};

// A link row: icon, title and a chevron; a tap goes to its route (object name "section_<route name>").
class SettingsSection final : public PreferenceRow {
    Q_OBJECT

public:
    // routeName: the route opened on tap, by name, so the row reaches it in whichever table is in force.
    SettingsSection(platform::ProviderContainer& container, Glyph glyph, const QString& title, QString routeName,
                    QWidget* parent = nullptr);
    const QString& routeName() const { return routeName_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintChevron();

    QString routeName_;
    QLabel* chevron_;
};

// The text form of a stored value, for subtitles and edit fields.
inline QString preferenceText(const QString& value) { return value; }
inline QString preferenceText(qint64 value) { return QString::number(value); }
inline QString preferenceText(const OptionalRange& value) { return value.format(); }

// A bare switch bound to one boolean preference: shows it and writes each toggle through the notifier.
class SwitchPreferenceWidget final : public QWidget {
    Q_OBJECT

public:
    using Option = PreferencesNotifier<bool>::Provider;
    // How a flip is stored: by default the option's own update.
    using Change = std::function<QCoro::Task<void>(bool on)>;
    SwitchPreferenceWidget(platform::ProviderContainer& container, const Option& option, QWidget* parent = nullptr,
                           Change change = {});
    QCheckBox* toggle() const { return toggle_; }

private:
    QCheckBox* toggle_;
    platform::Subscription subscription_;
};

// A row whose trailing view is a switch of a boolean preference; a tap on the row toggles it too.
PreferenceRow* switchPreferenceRow(platform::ProviderContainer& container, const PreferencesNotifier<bool>::Provider& option,
                                   Glyph glyph, const QString& title, QWidget* parent);

template <typename T> struct ValueRowSpec {
    QString title;
    Glyph glyph = Glyph::edit;
    std::function<std::optional<QString>(const T&)> display = {};
    std::function<QString(const T&)> inputFormatter = {};
    std::function<bool(const QString&)> validator = {};
    std::function<std::optional<T>(const QString&)> parser = {};
    bool digitsOnly = false;
    QStringList suggestions = {};
};

template <typename T> struct ChoiceRowSpec {
    QString title;
    Glyph glyph = Glyph::tune;
    QList<T> choices;
    std::function<QString(const T&)> presenter;
    bool showFlag = false;
    bool updateOnSelect = true;
    std::function<void(const T&)> onChanged = {};
};

// The value and choice rows: a tap opens the editor; what comes back is stored through the notifier (whose own
// validator may still refuse it).
namespace preference_rows {

// The country code for a label's flag, empty for none.
QString flagOf(const QString& label);
// Puts the flag of a label (size 40) at the row's end, or removes it.
void showFlag(PreferenceRow* row, const QString& label);

template <typename T, typename P>
QCoro::Task<void> editValue(platform::ProviderContainer& container, const typename PreferencesNotifier<T, P>::Provider* option,
                            ValueRowSpec<T> spec) {
    auto& notifier = container.notifier(*option);
    const T current = container.read(*option);
    QPointer<PreferencesNotifier<T, P>> target(&notifier);
    auto onReset = [target] {
        if (target)
            platform::startDetached(target->reset());
    };
    auto asking = container.notifier(dialogNotifierProvider)
                      .showSettingInput<QString>(spec.title,
                                                 spec.inputFormatter ? spec.inputFormatter(current) : preferenceText(current),
                                                 {}, spec.validator, {}, spec.suggestions, onReset, std::nullopt,
                                                 spec.digitsOnly);
    const auto answer = co_await asking;
    if (!answer || !target)
        co_return;
    std::optional<T> value;
    if (spec.parser)
        value = spec.parser(*answer);
    else if constexpr (std::is_same_v<T, QString>)
        value = *answer;
    if (!value)
        co_return;
    auto storing = target->update(std::move(*value));
    co_await storing;
}

template <typename T, typename P>
QCoro::Task<void> pickChoice(platform::ProviderContainer& container, const typename PreferencesNotifier<T, P>::Provider* option,
                             ChoiceRowSpec<T> spec) {
    auto& notifier = container.notifier(*option);
    const T current = container.read(*option);
    QPointer<PreferencesNotifier<T, P>> target(&notifier);
    auto onReset = [target] {
        if (target)
            platform::startDetached(target->reset());
    };
    std::function<QString(const T&)> flag;
    if (spec.showFlag)
        flag = [presenter = spec.presenter](const T& choice) { return flagOf(presenter(choice)); };
    auto asking = container.notifier(dialogNotifierProvider)
                      .showSettingPicker<T>(spec.title, spec.choices, current, spec.presenter, onReset, flag);
    const auto picked = co_await asking;
    if (!picked)
        co_return;
    if (!spec.updateOnSelect) {
        if (spec.onChanged)
            spec.onChanged(*picked);
        co_return;
    }
    if (!target)
        co_return;
    auto storing = target->update(*picked);
    co_await storing;
}

} // namespace preference_rows

// A value edited in a text dialog; the subtitle is the display text (else the value's text form).
template <typename T, typename P = T>
PreferenceRow* valuePreferenceRow(platform::ProviderContainer& container,
                                  const typename PreferencesNotifier<T, P>::Provider& option, ValueRowSpec<T> spec,
                                  QWidget* parent) {
    auto* row = new PreferenceRow(spec.glyph, spec.title, parent);
    row->setObjectName(option.name());
    if (spec.suggestions.isEmpty()) {
        for (const T& offered : container.notifier(option).possibleValues())
            spec.suggestions << preferenceText(offered);
    }
    auto show = [row, display = spec.display](const T& value) {
        std::optional<QString> text = display ? display(value) : std::nullopt;
        row->setSubtitle(text ? *text : preferenceText(value));
    };
    row->keep(container.listen(option, show, {.fireImmediately = true}));
    QObject::connect(row, &PreferenceRow::activated, row, [&container, option = &option, spec] {
        platform::startDetached(preference_rows::editValue<T, P>(container, option, spec));
    });
    return row;
}

// One value out of a list, picked in a dialog; the subtitle is the presenter's label (with its flag on request).
template <typename T, typename P = T>
PreferenceRow* choicePreferenceRow(platform::ProviderContainer& container,
                                   const typename PreferencesNotifier<T, P>::Provider& option, ChoiceRowSpec<T> spec,
                                   QWidget* parent) {
    auto* row = new PreferenceRow(spec.glyph, spec.title, parent);
    row->setObjectName(option.name());
    auto show = [row, presenter = spec.presenter, withFlag = spec.showFlag](const T& value) {
        const QString label = presenter(value);
        row->setSubtitle(label);
        if (withFlag)
            preference_rows::showFlag(row, label);
    };
    row->keep(container.listen(option, show, {.fireImmediately = true}));
    QObject::connect(row, &PreferenceRow::activated, row, [&container, option = &option, spec] {
        platform::startDetached(preference_rows::pickChoice<T, P>(container, option, spec));
    });
    return row;
}
