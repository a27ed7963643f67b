#pragma once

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
    // The asset the flag is drawn from: ":/assets/images/flags/<code>.svg", the placeholder when none is drawn for it.
    static QString flagAsset(const QString& countryCode);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString code_;
    double size_;
    double radius_;
    double margin_;
    std::optional<QString> organisation_;
    QSvgRenderer flag_;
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
