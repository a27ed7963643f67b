#pragma once

#include "async/subscription.h"
#include "state/providers.h"

#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class Translations;

// The frame of an option page: an app bar (back, title, actions) over a scrolling column of rows.
class OptionPage : public QWidget {
    Q_OBJECT

public:
    OptionPage(platform::ProviderContainer& container, const QString& name, QWidget* parent = nullptr);

    QToolButton* backButton() const { return back_; }

protected:
    void changeEvent(QEvent* event) override;
    // The page's title, rows and app bar actions, for pages built through buildPage().
    virtual void build() {}
    // Called at the end of the final page's constructor: builds the page now and again, on a fresh column and app
    // bar, whenever the language changes, so every text follows the language in force.
    void buildPage();
    void setTitle(const QString& title);
    // The app bar's trailing actions, before the closing gap of 8.
    QHBoxLayout* actions() const { return actions_; }
    QVBoxLayout* column() const { return column_; }
    QWidget* content() const { return content_; }
    // A heading in the primary colour, 24 above and 4 below.
    QLabel* addGroupHeader(const QString& title);
    void addDivider(int indent = 0, int thickness = 1);
    // Scrolls the row of that object name into view and gives it the keyboard focus, once the page is laid out
    // (a link that names the row to change).
    void revealRow(const QString& name);
    std::shared_ptr<const Translations> texts() const;
    // Subscriptions of what build() made: they end when the page is rebuilt.
    void keep(platform::Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

    platform::ProviderContainer& container_;

private:
    void makeContent();
    void endColumn();
    void rebuild();
    void showBackButton();

    QLabel* title_;
    QToolButton* back_;
    QHBoxLayout* actions_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::vector<platform::Subscription> subscriptions_;
    platform::Subscription language_;
    std::shared_ptr<const Translations> builtWith_;
    bool rebuildPending_ = false;
};
