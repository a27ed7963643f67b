#pragma once

#include <QSvgRenderer>
#include <QWidget>

// The static splash drawn from the first moment App runs: a plain background in the platform's brightness with
// the logo centred at 96 x 96.
class SplashView final : public QWidget {
public:
    explicit SplashView(QWidget* parent = nullptr);

    static constexpr QRgb darkBackground = 0xFF121318;
    static constexpr QRgb lightBackground = 0xFFFBF8FF;
    static constexpr int logoSize = 96;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer logo_;
};

namespace NativeSplash {
// Makes the splash the only view inside root.
void preserve(QWidget* root);
} // namespace NativeSplash
