#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QToolButton;
class QVBoxLayout;

namespace platform {

// A vertical bar of destinations at the window's leading edge: one checkable button each (icon over label, or
// icon alone when compact), the current one checked. Selecting one emits its index; the bar itself changes nothing.
class NavigationRail : public QWidget {
    Q_OBJECT
public:
    struct Destination {
        QString key; // the button's object name is "rail_" + key
        QString label;
        QIcon icon;
    };

    explicit NavigationRail(QWidget* parent = nullptr);

    void setDestinations(const std::vector<Destination>& destinations);
    void setLabels(const QStringList& labels);
    void setCurrentIndex(int index);
    int currentIndex() const;
    int count() const { return int(buttons_.size()); }
    QToolButton* button(int index) const;
    // Icons without labels, for narrow windows.
    void setCompact(bool compact);

Q_SIGNALS:
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void styleButton(QToolButton* button) const;

    QVBoxLayout* layout_;
    QButtonGroup* group_;
    std::vector<QToolButton*> buttons_;
    bool compact_ = false;
};

} // namespace platform
