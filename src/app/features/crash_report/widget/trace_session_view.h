#pragma once

#include "async/clock.h"
#include "core/theme/app_icons.h"
#include "features/crash_report/model/report_flow.h"

#include <QDateTime>
#include <QFrame>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class ProgressRing;
class Translations;

namespace trace_views {

// A dot in a colour with a halo that grows and fades every 1400 ms, in a 14 px square.
class PulseDot : public QWidget {
public:
    explicit PulseDot(QColor color, QWidget* parent = nullptr);
    void setColor(QColor color);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor color_;
    qreal t_ = 0;
    QVariantAnimation pulse_;
};

// A 48 px round badge with a diagonal gradient from the colour towards the tertiary colour, and a glyph.
class Glow : public QWidget {
public:
    Glow(QColor color, Glyph glyph, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    Glyph glyph_;
};

enum class TimelineState { waiting, active, done };

// One numbered step of the trace page: a circle (number, or a check once done) with a connector down to the next
// step, and the title, subtitle and an optional action.
class TimelineStep : public QWidget {
public:
    TimelineStep(int number, bool last, QWidget* parent = nullptr);
    void set(const QString& title, const std::optional<QString>& subtitle, TimelineState state);
    // The action under the text, none to remove it; the step keeps the widget.
    void setAction(QWidget* action);
    TimelineState state() const { return state_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int number_;
    bool last_;
    TimelineState state_ = TimelineState::waiting;
    QLabel* title_;
    QLabel* subtitle_;
    QVBoxLayout* column_;
    QWidget* action_ = nullptr;
};

// Rebuilds every second from the time left until an end time (which may be negative).
class Ticker : public QObject {
public:
    Ticker(platform::Clock& clock, std::function<void(std::chrono::milliseconds)> onTick, QObject* parent);
    void setUntil(std::optional<QDateTime> until);
    void refresh();

private:
    platform::Clock& clock_;
    std::function<void(std::chrono::milliseconds)> onTick_;
    void scheduleNext();

    std::optional<QDateTime> until_;
    // The next tick, on the app's clock so tests move time themselves.
    std::unique_ptr<platform::TimerHandle> next_;
};

} // namespace trace_views

// The trace page of the problem report: the offer of a ten-minute detailed-logging session, then the running
// session with its countdown, and the three steps of catching a problem.
class TraceSessionView : public QWidget {
public:
    TraceSessionView(const Translations& texts, platform::Clock& clock, std::function<void()> onConnect,
                     QWidget* parent = nullptr);
    void setSession(std::optional<QDateTime> until, bool disconnected);
    QString countdownText() const;
    double ringValue() const;

private:
    void rebuild();
    void tick(std::chrono::milliseconds left);

    const Translations& texts_;
    std::optional<QDateTime> until_;
    bool disconnected_ = true;
    QFrame* card_;
    QWidget* offer_;
    QWidget* countdown_;
    ProgressRing* ring_;
    QLabel* time_;
    trace_views::TimelineStep* steps_[3];
    QPushButton* connect_;
    QWidget* privacy_;
    trace_views::Ticker* ticker_;
};

// The strip on the write page while a session runs: a pulsing dot, the time left and Stop.
class TraceSessionBanner : public QFrame {
public:
    TraceSessionBanner(const Translations& texts, platform::Clock& clock, std::function<void()> onStop,
                       QWidget* parent = nullptr);
    void setUntil(std::optional<QDateTime> until);
    QString titleText() const;

private:
    const Translations& texts_;
    QLabel* title_;
    trace_views::Ticker* ticker_;
};
