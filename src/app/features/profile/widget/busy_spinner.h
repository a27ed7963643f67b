/*
 * Declares a spinner whose diameter is fixed at construction and whose drawing angle is advanced
 * by an animation that showing and hiding the widget start and stop.
 */
#pragma once

#include <QWidget>

class QVariantAnimation;

// An indeterminate circular progress indicator in the primary colour.
class BusySpinner final : public QWidget {
    Q_OBJECT

public:
    explicit BusySpinner(int diameter, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    qreal angle_ = 0;
    QVariantAnimation* turning_;
};
