#pragma once

#include <QWidget>

// A country's flag picture at a size with rounded corners; "other" (and an empty code) is a globe, and a code
// without a picture is shown as its letters on a tinted tile.
class RegionFlag final : public QWidget {
    Q_OBJECT

public:
    // leadingOnly: only the start side is rounded (the region chip).
    RegionFlag(QString code, int size, qreal radius, QWidget* parent = nullptr, bool leadingOnly = false);
    ~RegionFlag() override;

    const QString& code() const { return code_; }
    void setCode(QString code);
    // Whether the flag is drawn from a picture.
    bool hasPicture() const { return picture_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadPicture();

    QString code_;
    bool picture_ = false;
    int size_;
    qreal radius_;
    bool leadingOnly_;
};
