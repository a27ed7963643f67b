#pragma once

#include <QWidget>

#include <functional>

// An invisible stop in the focus chain standing for one link of a text, so the keyboard reaches each link: changed
// runs when the stop gains or loses the focus (the link redraws), an activate key (Select, Enter, Space) runs
// activate and is consumed; other keys pass on.
class LinkFocusStop final : public QWidget {
    Q_OBJECT
public:
    LinkFocusStop(std::function<void()> changed, std::function<void()> activate, QWidget* parent);

    static bool isActivateKey(int key);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> changed_;
    std::function<void()> activate_;
};
