#pragma once

#include <QObject>
#include <QPointer>
#include <QSvgRenderer>
#include <QWidget>

#include <chrono>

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

// Whether the splash is on. It starts on and is turned off once, by the first remove(); later calls do nothing.
class SplashState final : public QObject {
    Q_OBJECT
public:
    bool isShowing() const { return showing_; }
    bool isRemoved() const { return removed_; }
    void remove();

Q_SIGNALS:
    void showingChanged(bool showing);

private:
    bool showing_ = true;
    bool removed_ = false;
};

// Holds the root view and, while the splash is on, the splash drawn over it taking all pointer input. When the
// splash turns off it fades out, input passes through to the root view, and after the fade the splash is dropped.
// A cover made after the splash was removed shows the root view alone from the start.
class SplashCover final : public QWidget {
public:
    static constexpr std::chrono::milliseconds fadeDuration{200};

    SplashCover(QWidget* child, SplashState& state, std::chrono::milliseconds fade = fadeDuration,
                QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // True once the splash has faded out (or was never shown).
    bool isDone() const { return !splash_; }
    QWidget* splash() const { return splash_; }

private:
    void fadeOut();

    QWidget* child_;
    QPointer<SplashView> splash_;
    std::chrono::milliseconds fade_;
};

namespace NativeSplash {
// The splash of the run.
SplashState& state();
// Makes the splash the only view inside root.
void preserve(QWidget* root);
// The root view under the splash of the run.
SplashCover* cover(QWidget* child);
// Turns the splash off the first time; later calls do nothing.
void remove();
} // namespace NativeSplash
