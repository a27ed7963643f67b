#pragma once

#include "async/subscription.h"
#include "features/chain/model/chain_timeline_level.h"
#include "features/chain/model/chain_type.h"

#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace platform {
class ProviderContainer;
}
class AdaptiveMenu;
class ChainTypeIcon;
class CustomTextScroll;
class QLabel;
struct AdaptiveMenuItem;

// A hop slot's mode menu: "Turn off", then Psiphon and WARP, the check mark after what the slot does now.
std::vector<AdaptiveMenuItem> chainModeMenuItems(platform::ProviderContainer& container, ChainType slot);

// The rounded control that opens the slot's mode menu: "Turn off" on the secondary container while the hop is off,
// the mode's symbol and name on the primary container while it is on. The label scrolls when it does not fit.
class ChainModeButton : public QToolButton {
    Q_OBJECT
public:
    ChainModeButton(platform::ProviderContainer& container, ChainType slot, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The fill painted now: the theme's containers read at paint time, blended while the hop turns on or off.
    QColor fillColor() const;
    AdaptiveMenu* modeMenu() const { return menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QRect labelBox() const;
    void placeLabel();

    platform::ProviderContainer& container_;
    ChainType slot_;
    CustomTextScroll* label_;
    AdaptiveMenu* menu_;
    bool on_ = false;
    bool shown_ = false;
    // 0: the off look (secondary container), 1: the on look (primary container).
    double blend_ = 0;
    QVariantAnimation blendAnimation_;
    std::vector<platform::Subscription> subscriptions_;
};

// The vertical line beside a level's content, ending in an arrow head for every level but the last.
class ChainTimelineArrow : public QWidget {
    Q_OBJECT
public:
    explicit ChainTimelineArrow(bool arrowHead, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool arrowHead_;
};

// One level of the chain: its header pill (icon, title, the "Final IP" mark, the mode button of a hop level) and
// below it the arrow beside the level's message and the given children.
class ChainTimeline : public QWidget {
    Q_OBJECT
public:
    ChainTimeline(platform::ProviderContainer& container, ChainTimelineLevel level, QList<QWidget*> children = {},
                  QWidget* parent = nullptr);

    bool finalIpShown() const { return finalIpShown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // The label colours that come from the theme, set again when the palette changes.
    void applyTextColors();

    platform::ProviderContainer& container_;
    ChainTimelineLevel level_;
    QWidget* header_ = nullptr;
    ChainTypeIcon* typeIcon_ = nullptr;
    QLabel* finalIp_ = nullptr;
    QLabel* message_ = nullptr;
    bool finalIpShown_ = false;
    double finalIpOpacity_ = 0;
    QVariantAnimation finalIpFade_;
    std::vector<platform::Subscription> subscriptions_;
};
