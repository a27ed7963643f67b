#pragma once

#include "core/theme/app_icons.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

// One line of text that scrolls back and forth when it does not fit (30 px/s, 2 s rest at each end), laid out
// left to right whatever the language; as high as one line of its font.
class CustomTextScroll final : public QWidget {
    Q_OBJECT
public:
    explicit CustomTextScroll(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // How far the text overflows its box (0 when it fits).
    double overflow() const;
    static void setAnimated(bool animated);
    // Whether lines move at all (off in tests); painted marquees elsewhere follow it too.
    static bool animated();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    QString text_;
    QTimer frame_;
    QElapsedTimer clock_;
};

// Fills a list's empty space with a centred error icon, a 16 px gap and the message.
class ErrorBodyPlaceholder final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBodyPlaceholder(const QString& message, Glyph glyph = Glyph::errorOutline, QWidget* parent = nullptr);
};

// An entry of an adaptive menu: title, optional leading and trailing glyphs, a divider after it, and an action
// (an entry without one is disabled).
struct AdaptiveMenuItem {
    QString title;
    std::optional<Glyph> icon;
    std::optional<Glyph> trailingIcon;
    bool dividerAfter = false;
    std::function<void()> onTap;
};

// A menu of items, opened next to an anchor and kept inside the screen's available area (clear of panels and
// docks); toggling an open menu closes it.
class AdaptiveMenu final : public QObject {
    Q_OBJECT
public:
    AdaptiveMenu(std::vector<AdaptiveMenuItem> items, QWidget* anchor);

    void toggle();
    QMenu* menu() const { return menu_; }

private:
    QWidget* anchor_;
    QMenu* menu_;
};
