#pragma once

#include "features/route_rules/widget/rule_chips.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class PreferenceRow;
class QLabel;
class QToolButton;

namespace platform {
class ProviderContainer;
}

// A thin rule indented 16 at both ends; with a text, a rule, an amber warning icon, the text and another rule.
class SettingDivider final : public QWidget {
    Q_OBJECT

public:
    explicit SettingDivider(const QString& text = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// A list field of a rule: its title (with the "Not available on this platform" mark on request), the number of
// values with a button that shows them all, and the values as chips under the row. A tap runs the tap action;
// without one, it shows all values.
class SettingGenericList final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool shortenUrls = false;
        bool appInfo = false;
        bool platformMark = false;
    };
    SettingGenericList(platform::ProviderContainer& container, const QString& title, Options options,
                       QWidget* parent = nullptr);

    void setValues(QStringList values);
    void setTapAction(std::function<void()> action) { tap_ = std::move(action); }
    const QStringList& values() const { return values_; }
    PreferenceRow* row() const { return row_; }
    SettingDetailChips* chips() const { return chips_; }
    // The dialog of all values, with "Copy all".
    void showAll();

private:
    platform::ProviderContainer& container_;
    QString title_;
    Options options_;
    QStringList values_;
    std::function<void()> tap_;
    PreferenceRow* row_;
    QToolButton* count_;
    SettingDetailChips* chips_;
};
