#pragma once

#include <QEvent>
#include <QLabel>

// A label whose text starts at the leading edge of the layout, whatever the direction of the text itself: a plain
// QLabel aligns by its text, so a Latin title in a right-to-left page would sit on the far side of its row.
class LeadingLabel final : public QLabel {
public:
    explicit LeadingLabel(const QString& text = QString(), QWidget* parent = nullptr)
        : QLabel(text, parent) {
        alignToLeadingEdge();
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange)
            alignToLeadingEdge();
        QLabel::changeEvent(event);
    }

private:
    void alignToLeadingEdge() {
        const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
        setAlignment(vertical | Qt::AlignAbsolute |
                     (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    }
};
