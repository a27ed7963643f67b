#pragma once

#include "core/theme/app_icons.h"
#include "features/crash_report/model/crash_excerpt.h"
#include "features/crash_report/model/report_flow.h"

#include <QAbstractButton>
#include <QFrame>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class ProgressRing;

namespace report_blocks {

// One destination: a rounded card with its icon over its label, a "Recommended" pill when it has a badge.
class DestinationTile : public QAbstractButton {
public:
    DestinationTile(Glyph glyph, const QString& label, std::optional<QString> badge, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return isChecked(); }
    QSize sizeHint() const override { return {96, 92}; }
    QSize minimumSizeHint() const override { return {72, 92}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Glyph glyph_;
    std::optional<QString> badge_;
};

struct DestinationOption {
    ReportChannel channel;
    Glyph glyph;
    QString label;
};

// The destinations in rows: all in one row from 600 px of window width, else three a row with the last row filled
// up with empty slots, so every tile is as wide.
class DestinationPicker : public QWidget {
public:
    DestinationPicker(std::vector<DestinationOption> options, ReportChannel recommended, const QString& recommendedLabel,
                      std::function<void(ReportChannel)> onSelected, QWidget* parent = nullptr);
    void setSelected(ReportChannel channel);
    // Lays the tiles out for a window of that width.
    void layoutFor(int windowWidth);
    DestinationTile* tile(ReportChannel channel) const;

private:
    std::vector<DestinationOption> options_;
    std::vector<DestinationTile*> tiles_;
    QGridLayout* grid_;
    int perRow_ = 0;
};

struct StepAction {
    Glyph glyph;
    QString label;
    QString objectName;
    bool primary = false;
    // None: shown disabled.
    std::function<void()> run;
};

// A numbered step: its mark (number, spinner, check or cross), title, subtitle, an optional file chip and actions.
class StepTile : public QWidget {
public:
    StepTile(int number, QWidget* parent = nullptr);
    void set(const QString& title, const QString& subtitle, StepState state, const std::optional<QString>& fileName,
             const std::vector<StepAction>& actions);
    StepState state() const { return state_; }

private:
    int number_;
    StepState state_ = StepState::waiting;
    QWidget* mark_;
    ProgressRing* spinner_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* chip_;
    QLabel* chipText_;
    QWidget* actions_;
};

// The visible steps of a preparation, paced by an 800 ms timer (never ahead of the real progress).
class ScrubChecklist : public QWidget {
public:
    ScrubChecklist(QStringList steps, QString notEncryptedLabel, QWidget* parent = nullptr);
    // reached: how many steps really finished; done: the archive is written.
    void setProgress(int reached, bool done, bool encrypted);
    StepState stateOf(int i) const;
    QString labelOf(int i) const;
    // One tick of the pacing (the timer's; tests call it).
    void tick();

private:
    void redraw();

    QStringList steps_;
    QString notEncrypted_;
    report_flow::ScrubPacer pacer_;
    int reached_ = 0;
    bool done_ = false;
    bool encrypted_ = true;
    QTimer timer_;
    std::vector<QWidget*> marks_;
    std::vector<QLabel*> labels_;
};

// The crash's headline (four lines at most while collapsed) and, expanded, its details in a scrolling box.
class CrashBox : public QFrame {
public:
    CrashBox(const CrashExcerpt& crash, const QString& showMore, const QString& showLess, QWidget* parent = nullptr);
    bool expanded() const { return expanded_; }
    void toggle();

private:
    CrashExcerpt crash_;
    QString more_;
    QString less_;
    bool expanded_ = false;
    QLabel* headline_;
    QPlainTextEdit* details_;
    QPushButton* toggle_;
};

// A small rounded chip with a file icon and the name in monospace, cut with an ellipsis.
QWidget* fileChip(const QString& name, QLabel** text = nullptr);
// A 16 px icon and a small muted text.
QWidget* hint(Glyph glyph, const QString& text);

} // namespace report_blocks
