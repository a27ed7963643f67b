#pragma once

#include "features/chain/model/chain_mode.h"
#include "features/chain/model/chain_type.h"

#include <QWidget>

namespace platform {
class ProviderContainer;
}
class AmbientLoop;

// A door in a 24-unit grid with three travellers passing through it (6.8 s loop); still: open, all at rest.
class PassingDoor : public QWidget {
    Q_OBJECT
public:
    PassingDoor(platform::ProviderContainer& container, double size, QColor color, bool moves, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }
    void setMoving(bool moves);
    bool moving() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    QColor color_;
    bool moves_;
    AmbientLoop* loop_;
};

// A shield with a comet on a tilted orbit around it (8 s loop); still: the shield alone.
class OrbitShield : public QWidget {
    Q_OBJECT
public:
    OrbitShield(platform::ProviderContainer& container, QColor shield, QColor orbit, QWidget* parent = nullptr);
    bool moving() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor shield_;
    QColor orbit_;
    AmbientLoop* loop_;
};

// A hop slot's 22 × 22 icon: the orbiting shield or the passing door while on, still symbols while off.
class ChainTypeIcon : public QWidget {
    Q_OBJECT
public:
    ChainTypeIcon(platform::ProviderContainer& container, ChainType slot, QWidget* parent = nullptr);
    void set(ChainMode mode, bool on);

protected:
    void changeEvent(QEvent* event) override;

private:
    platform::ProviderContainer& container_;
    ChainType slot_;
    std::optional<std::pair<ChainMode, bool>> shown_;
    QWidget* content_ = nullptr;
    PassingDoor* mutedDoor_ = nullptr;
};

// A hop mode's fixed-colour symbol: Psiphon a P, WARP a cloud, a profile a link.
QIcon chainModeIcon(ChainMode mode);
