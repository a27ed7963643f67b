#pragma once

#include <QPixmap>
#include <QSvgRenderer>
#include <QWidget>

#include <memory>
#include <optional>

// A round country flag in a square: the placeholder for an empty code, the lion-and-sun picture for "ir", and an
// organisation badge over a corner when an organisation is given.
class IPCountryFlag : public QWidget {
    Q_OBJECT
public:
    IPCountryFlag(QString countryCode, double size, double radius, double margin = 0,
                  std::optional<QString> organisation = std::nullopt, QWidget* parent = nullptr);

    void setCountry(const QString& countryCode, std::optional<QString> organisation = std::nullopt);
    const QString& countryCode() const { return code_; }
    // The picture the flag is drawn from: the app's own ":/assets/images/flags/<code>.svg", else the system's ISO
    // flag set (Debian's iso-flags-svg, square flags), else the placeholder.
    static QString flagAsset(const QString& countryCode);
    static QString placeholderAsset();
    // The flag of a code covering a square of `side` logical pixels (cut to the square, proportions kept), rendered
    // once per code, side and pixel ratio.
    static QPixmap picture(const QString& countryCode, int side, qreal dpr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString code_;
    double size_;
    double radius_;
    double margin_;
    std::optional<QString> organisation_;
};

// A disc in the organisation's brand colour with its glyph in white; nothing for an unknown organisation.
class OrganisationFlag : public QWidget {
    Q_OBJECT
public:
    OrganisationFlag(const QString& organisation, double size, QWidget* parent = nullptr);

    // The badge itself, painted into a box.
    static void paintBadge(QPainter& painter, const QRectF& box, const QColor& color, QChar glyph);
    bool shown() const { return shown_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString organisation_;
    double size_;
    bool shown_ = false;
};
