#pragma once

#include <QTextEdit>

// Selectable plain text that wraps at word boundaries and, where a word is longer than the line (a URL, a path),
// anywhere inside it; its height follows the width it gets, so a long word never widens its dialog.
class WrappedText final : public QTextEdit {
    Q_OBJECT
public:
    explicit WrappedText(const QString& text, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
