#pragma once

#include <QWidget>

// A country's flag at a size with rounded corners. The build carries no flag pictures, so a flag is drawn as the
// code on a tinted tile; "other" (and an empty code) is a globe.
class RegionFlag final : public QWidget {
    Q_OBJECT

public:
    // leadingOnly: only the start side is rounded (the region chip).
    RegionFlag(QString code, int size, qreal radius, QWidget* parent = nullptr, bool leadingOnly = false);

    const QString& code() const { return code_; }
    void setCode(QString code);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString code_;
    int size_;
    qreal radius_;
    bool leadingOnly_;
};
