#pragma once

#include <QString>

// The width classes of the window.
enum class Breakpoints { mobile, tablet, desktop };

// "Breakpoints.mobile" and so on.
QString toString(Breakpoints breakpoint);

// One classification of a width in logical pixels: below 600 mobile, below 840 tablet, else desktop (a width that
// is not a number too). Made afresh wherever a view needs it; the view passes its current width.
class Breakpoint {
public:
    explicit Breakpoint(double width);

    Breakpoints activeBreakpoint() const { return active_; }
    double width() const { return width_; }
    bool isMobile() const { return active_ == Breakpoints::mobile; }

    // "Breakpoint{name: mobile, width: 599.9}"
    QString toString() const;

    static Breakpoints classify(double width);

private:
    double width_;
    Breakpoints active_;
};
