#pragma once

#include <QSvgRenderer>
#include <QWidget>

// The app's logo, drawn from its vector picture as a square centred at the top of the widget, at any size.
class LogoView final : public QWidget {
public:
    explicit LogoView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer renderer_;
};
