#pragma once

#include "features/proxy/keep_top/keep_top_counts.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {
class ProviderContainer;
}
class AmbientLoop;
class HeightReveal;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class Transition;
class Translations;

// The row of up to 16 dots, lit from the start as keep top keeps them; "+n" after them for bigger profiles.
class KeepTopDots final : public QWidget {
public:
    static constexpr int maxDots = 16;
    static constexpr int dotSize = 10;
    static constexpr int dotGap = 6;

    static constexpr std::chrono::milliseconds shimmerPeriod{1400};
    static constexpr std::chrono::milliseconds lightingTime{1100};

    KeepTopDots(int lit, int total, QWidget* parent = nullptr);
    // Plays the lighting once from its start, on the container's clock; with "reduce animations" on the dots are lit
    // at once. Without it they are shown lit.
    void play(platform::ProviderContainer& container);
    // How far the lighting has come: 0 to 1.
    double lighting() const { return progress_; }
    // A band of light that sweeps over the lit dots every 1400 ms (the "working ones" choice), on the ambient
    // clock: it moves only while decorative loops may, and never with "reduce animations" on.
    void setShimmer(platform::ProviderContainer& container);
    bool shimmering() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int lit_;
    int total_;
    double progress_ = 1.0;
    Transition* lighting_ = nullptr;
    AmbientLoop* shimmer_ = nullptr;
};

// The lighting of dot i of shown at the animation's progress t: 0 to 1, eased out with an overshoot.
double keepTopDotLight(int index, int shown, double t);

// One round count choice. Chosen, it fills with the primary colour and casts a shadow (200 ms) and grows to 1.08
// of its size (180 ms).
class CountBubble final : public QAbstractButton {
public:
    static constexpr std::chrono::milliseconds fillTime{200};
    static constexpr std::chrono::milliseconds growthTime{180};
    static constexpr double grownScale = 1.08;

    CountBubble(platform::ProviderContainer& container, std::int64_t number, bool selected, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    // 0 plain, 1 filled; and the size against the plain one.
    double fill() const;
    double scale() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool selected_;
    Transition* fill_;
    Transition* growth_;
};

// A choice of how many to keep: -2 working, -1 all.
struct KeepOption {
    QString text;
    std::int64_t value = 0;
};

// The content of a count menu: the title, a row of bubbles, and the option chips (the region pill before the last).
class CountPicker final : public QWidget {
public:
    CountPicker(platform::ProviderContainer& container, const QString& title, const QList<std::int64_t>& counts,
                const QList<KeepOption>& options, QWidget* regionPill, std::int64_t current,
                std::function<void(std::int64_t)> onPick, QWidget* parent = nullptr);
};

// The region menu and the chip that opens it. onChanged gets the new selection; onClose runs whenever it closes.
class CountryPill final : public QPushButton {
public:
    CountryPill(const Translations& texts, std::function<void(QStringList)> onChanged, QWidget* parent = nullptr);

    void setCountries(std::vector<RegionCount> countries) { countries_ = std::move(countries); }
    // A new language: the chip's text again (the menu takes the texts when it opens).
    void setTexts(const Translations& texts) {
        texts_ = &texts;
        updateChip();
    }
    void setSelected(QStringList selected);
    const QStringList& selected() const { return selected_; }
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
    // When set, tapping the chip asks this first (the footer loads the regions before opening).
    void setBeforeOpen(std::function<void(std::function<void()> open)> beforeOpen) { beforeOpen_ = std::move(beforeOpen); }
    // The chip's own text and look; off when the caller shows its own opening view.
    void setPlainChip(bool plain) { plain_ = plain; updateChip(); }
    bool menuOpen() const { return menu_ && menu_->isVisible(); }
    void openMenu();
    void closeMenu();

private:
    void updateChip();
    void fillMenu();

    const Translations* texts_;
    std::function<void(QStringList)> onChanged_;
    std::function<void()> onClose_;
    std::function<void(std::function<void()>)> beforeOpen_;
    std::vector<RegionCount> countries_;
    QStringList selected_;
    bool plain_ = true;
    QPointer<QFrame> menu_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
};

// The quick-test row with its switch and its explanation box, which opens and closes by its height over 200 ms.
class QuickTestSwitch final : public QFrame {
public:
    static constexpr std::chrono::milliseconds helpTime{200};

    QuickTestSwitch(platform::ProviderContainer& container, const Translations& texts, bool value,
                    std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    void setValue(bool value);
    void toggleHelp();
    HeightReveal& helpReveal() { return *helpReveal_; }

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    QCheckBox* toggle_;
    QWidget* help_;
    QAbstractButton* helpButton_;
    HeightReveal* helpReveal_;
    std::function<void(bool)> onChanged_;
};

// A small frameless popup that holds one view under an anchor and closes on a click outside.
QFrame* popupUnder(QWidget* anchor, QWidget* content);
