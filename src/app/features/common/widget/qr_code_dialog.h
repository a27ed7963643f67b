#pragma once

#include "core/router/dialog/profile_dialog_args.h"
#include "features/common/qr_code.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace platform {
class ProviderContainer;
}
class QLabel;
class QStackedWidget;
class QTimer;
class QToolButton;
class Transition;

// The rules of the sharing dialog, without widgets.
namespace share_rules {

// Configurations longer than this (4 MiB of UTF-16 code units) are not offered for copying.
inline constexpr qsizetype maxCopyLength = 4 * 1024 * 1024;
// Compact configurations up to this length may be shown as a QR code.
inline constexpr qsizetype maxQrLength = 1000;

// "512 B", "1.5 KB", "2.0 MB".
QString formatSize(qint64 bytes);
// The name with \ / : * ? " < > | and control characters made "_", trimmed, "profile" when empty, then ".json".
QString fileName(const QString& name);
// The configuration in compact JSON when it parses and is at most 1000 characters long.
std::optional<QString> configQrText(const QString& config);
bool tooLargeToCopy(const QString& config);
// 0.28 of the window's height, within 160 to 208.
int qrSide(int windowHeight);

} // namespace share_rules

// A QR code on a white rounded square with the logo badge in the middle.
class QrCodeView final : public QWidget {
    Q_OBJECT

public:
    QrCodeView(const QString& data, int side, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {side_, side_}; }
    bool hasCode() const { return matrix_.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QrMatrix> matrix_;
    int side_;
};

// A line that reads its text, or "Copied" in green after a copy: over 200 ms the text fades out upwards while
// "Copied" fades in from below (0.4 of the line's height), and back.
class CopiedSwap final : public QWidget {
    Q_OBJECT

public:
    CopiedSwap(platform::ProviderContainer& container, const QString& text, QWidget* parent = nullptr);

    void setCopied(bool copied);
    // 0: the text shows, 1: "Copied" shows.
    double shown() const;
    QString text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QString copiedText_;
    Transition* swap_;
};

// A rounded tile with a label (which reads "Copied" for 1400 ms after a copy) over a value; a tap copies.
class CopyTile final : public QWidget {
    Q_OBJECT

public:
    CopyTile(platform::ProviderContainer& container, const QString& label, const QString& value,
             std::optional<QString> copyText, QWidget* parent = nullptr);

    bool copied() const;
    void copy();
    const CopiedSwap* label() const { return labelView_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCopied();

    platform::ProviderContainer& container_;
    QString label_;
    std::optional<QString> copyText_;
    CopiedSwap* labelView_;
    QTimer* copiedFor_;
};

// Hands a profile to another device or program: the link as a QR code and a copy tile, the configuration with its
// size, and copy, share and save.
class ShareProfileDialog final : public QDialog {
    Q_OBJECT

public:
    ShareProfileDialog(const ShareProfileDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);

    enum class Load { loading, failed, loaded };
    Load load() const { return load_; }
    const QString& config() const { return config_; }

    void copyConfig();
    void shareConfig();
    void saveConfig();

private:
    void loaded(std::optional<QString> config);

    platform::ProviderContainer& container_;
    ShareProfileDialogArgs args_;
    Load load_ = Load::loading;
    QString config_;
    QLabel* size_;
    QStackedWidget* actions_;
    QToolButton* copy_ = nullptr;
    QLabel* failed_;
    QWidget* tooLarge_;
    QWidget* configQr_;
    QTimer* copiedFor_;
};
