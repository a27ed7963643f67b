#pragma once

#include "core/logger/log_category.h"
#include "core/logger/log_level.h"
#include "state/providers.h"

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QBoxLayout;

// A rounded outlined chip: its label muted, the current value's label and a drop-down arrow. A click opens a menu
// below it with the all-entry first (when there is one) and an entry per item, the current one checked.
class DropdownChip : public QPushButton {
    Q_OBJECT
public:
    struct Item {
        QString label;
        QVariant value;
    };

    DropdownChip(QString label, QList<Item> items, std::optional<QString> allLabel, QWidget* parent = nullptr);

    // The current value; an invalid one means "all".
    void setCurrent(const QVariant& value);
    const QVariant& current() const { return current_; }

Q_SIGNALS:
    // An invalid value for the all-entry.
    void chosen(const QVariant& value);

private:
    void openMenu();
    void updateText();

    QString label_;
    QList<Item> items_;
    std::optional<QString> allLabel_;
    QVariant current_;
};

// The chips of the log filters (category, level, and optionally the core's level) with an optional search field
// and a trailing control. At least 820 wide everything sits on one row; narrower, the search field takes a line of
// its own above a wrapping row of the rest.
class LogFilterBar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool searchField = false;
        bool coreLevelChip = false;
        QWidget* trailing = nullptr;
    };

    LogFilterBar(platform::ProviderContainer& container, Options options, QWidget* parent = nullptr);

    void setCategory(std::optional<LogCategory> category);
    void setMinLevel(const LoggingLevel& level);
    QLineEdit* searchField() const { return search_; }

    static constexpr int wideWidth = 820;

Q_SIGNALS:
    void categoryChosen(std::optional<LogCategory> category);
    void levelChosen(const LoggingLevel& level);
    void textChanged(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool wide);

    platform::ProviderContainer& container_;
    DropdownChip* category_;
    DropdownChip* level_;
    DropdownChip* coreLevel_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* trailing_;
    std::optional<bool> wide_;
    std::vector<platform::Subscription> subscriptions_;
};
