#pragma once

#include "async/subscription.h"
#include "features/home/model/orvik_look.h"
#include "features/home/model/status_card_content.h"

#include <QWidget>

#include <utility>
#include <vector>

namespace platform {
class ProviderContainer;
}
class IPCountryFlag;
class QLabel;
class QHBoxLayout;

// The card at the bottom of home: where the traffic leaves (country, flag, masked address; a tap opens the
// proxies) and how fast it flows (download, upload, and the delay while it is valid).
class StatusCard : public QWidget {
    Q_OBJECT
public:
    explicit StatusCard(platform::ProviderContainer& container, QWidget* parent = nullptr);

    void setLook(OrvikLook look);

    const StatusCardContent& content() const { return content_; }
    std::pair<qint64, qint64> speeds() const { return speeds_; }
    std::optional<qint64> delay() const { return delay_; }
    // Below this width the card drops the "Speed" label and its delay pill (the same delay stands under the status
    // text) and gives the location three fifths, so nothing is cut off on a narrow window.
    static constexpr int compactWidth = 520;
    bool compact() const { return compact_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshSpeeds();
    void applyColors();
    void applyWidth();
    void elideTitle();

    platform::ProviderContainer& container_;
    std::vector<platform::Subscription> subscriptions_;
    OrvikLook look_ = OrvikLook::loading;
    StatusCardContent content_;
    std::pair<qint64, qint64> speeds_{0, 0};
    std::optional<qint64> delay_;
    bool compact_ = false;

    QWidget* leftHalf_;
    QWidget* rightHalf_;
    IPCountryFlag* flag_;
    QWidget* disc_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* connectedMarks_;
    QLabel* speedLabel_;
    QLabel* down_;
    QLabel* up_;
    QWidget* delayPill_;
    QLabel* delayText_;
};
