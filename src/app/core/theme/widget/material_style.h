#pragma once

#include "core/theme/color_scheme.h"

#include <QProxyStyle>

// The application's control style: Material 3 shapes, state layers and colour roles over Fusion's layout code.
// Buttons (filled, tonal, outlined, text, chips, segments), switches, check boxes, radios, text fields, combo
// boxes, list rows, cards, menus, tool tips, scroll bars, sliders, progress bars and dialogs are painted here and nowhere
// else; screens choose a control's kind with material::setKind.
class MaterialStyle final : public QProxyStyle {
    Q_OBJECT
public:
    explicit MaterialStyle(const ColorScheme& scheme = ColorScheme::fromSeed(0xFF293CA0, Brightness::light));

    // The application's MaterialStyle, installed on first use.
    static MaterialStyle* install();
    // The theme the App root installs, for the views shown before it exists (the wipe prompt, the start-up error):
    // the platform's brightness, the language's font, this style and the palette.
    static void installPlatformTheme(const QString& languageCode);

    const ColorScheme& scheme() const { return scheme_; }
    // The colour roles to paint with; every widget repaints.
    void setScheme(const ColorScheme& scheme);

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

private:
    void drawButton(const class QStyleOptionButton& option, QPainter* painter, const QWidget* widget) const;
    void drawButtonLabel(const class QStyleOptionButton& option, QPainter* painter, const QWidget* widget) const;
    void drawCheckBox(const QStyleOption& option, QPainter* painter) const;
    void drawSwitch(const QStyleOption& option, QPainter* painter) const;
    void drawRadio(const QStyleOption& option, QPainter* painter) const;
    void drawField(const QStyleOption& option, QPainter* painter, const QWidget* widget) const;
    void drawFocusRing(QPainter* painter, const QRectF& rect, double radius) const;
    void drawToolButton(const class QStyleOptionToolButton& option, QPainter* painter, const QWidget* widget) const;
    void drawScrollBar(const class QStyleOptionSlider& option, QPainter* painter, const QWidget* widget) const;
    void drawSlider(const class QStyleOptionSlider& option, QPainter* painter, const QWidget* widget) const;

    ColorScheme scheme_;
};
