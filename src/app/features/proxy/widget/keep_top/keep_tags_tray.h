#pragma once

#include <QFrame>

#include <chrono>

namespace platform {
class ProviderContainer;
}
class Transition;

// The box of the chosen tray: tinted with the highlight colour, more strongly while anything is chosen (10 % against
// 4 % for the fill, 22 % against 8 % for the border), the change taking 200 ms.
class ChosenTrayBox final : public QFrame {
public:
    static constexpr std::chrono::milliseconds tintTime{200};

    explicit ChosenTrayBox(platform::ProviderContainer& container, QWidget* parent = nullptr);
    void setStrong(bool strong);
    // A closed dialog's tray changes at once from here on: nothing of it waits on the clock.
    void holdStill();
    // 0 faint, 1 strong.
    double strength() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Transition* tint_;
};
