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

class QLabel;

// Fills a list's empty space (or a page's, in place of its content) with a centred error icon, a 16 px gap and the
// message; an optional detail (the error's own text, selectable) goes under it.
class ErrorBodyPlaceholder final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBodyPlaceholder(const QString& message = {}, Glyph glyph = Glyph::errorOutline,
                                  QWidget* parent = nullptr);

    void setMessage(const QString& message, const QString& detail = {});
    QString message() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcon();

    Glyph glyph_;
    QLabel* icon_;
    QLabel* message_;
    QLabel* detail_;
};

// An entry of an adaptive menu: title, optional leading icon and trailing glyph (a check mark, say), a divider
// after it, and an action (an entry without one is disabled). The name is the entry's object name.
struct AdaptiveMenuItem {
    QString title;
    QIcon icon;
    std::optional<Glyph> trailingIcon;
    bool dividerAfter = false;
    std::function<void()> onTap;
    QString name;
};

// A menu of items opened under an anchor and kept inside the anchor's window across and inside the screen's
// available area (clear of panels and docks); toggling an open menu closes it.
class AdaptiveMenu final : public QObject {
    Q_OBJECT
public:
    AdaptiveMenu(std::vector<AdaptiveMenuItem> items, QWidget* anchor);

    // Replaces the entries (a menu whose checks follow a state is rebuilt before it opens).
    void setItems(std::vector<AdaptiveMenuItem> items);
    void toggle();
    // Opens under a rectangle of the screen (global coordinates), such as a painted button of a list row.
    void openAt(const QRect& globalAnchor);
    QMenu* menu() const { return menu_; }

    // Keeps a menu that something else opens (a tool button's own menu) inside its anchor's window and screen.
    static void keepInside(QMenu* menu, QWidget* anchor);

private:
    QWidget* anchor_;
    QMenu* menu_;
};
