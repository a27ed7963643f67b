#pragma once

#include <QPainter>
#include <QWidget>

#include <functional>

// A fixed-size widget painted by a function: the dots, discs and glyphs beside texts.
class PaintedBox final : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QRectF&, const QWidget&)>;

    PaintedBox(QSize size, Paint paint, QWidget* parent = nullptr)
        : QWidget(parent)
        , paint_(std::move(paint)) {
        setFixedSize(size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, QRectF(rect()), *this);
    }

private:
    Paint paint_;
};
