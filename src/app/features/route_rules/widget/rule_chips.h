#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

class QFontMetrics;
class QPainter;
class QVariantAnimation;
struct ColorScheme;

// One chip: a title, a short divider and a value; without a title, the value alone.
struct ChipText {
    QString title;
    QString value;
};

// The chips' geometry and painting, shared by the rule tiles (painted by their delegate) and the list rows.
namespace rule_chips {

inline constexpr int stripHeight = 32; // with 8 of room under it
inline constexpr int chipHeight = 24;
inline constexpr int edge = 16;        // room at both ends of a strip
inline constexpr int gap = 8;          // between chips
inline constexpr int scrollStep = 150;

int chipWidth(const QFontMetrics& metrics, const ChipText& chip);
// The left edges of the chips laid out from 0 (room at the start included), and the strip's whole width.
QList<int> layout(const QFontMetrics& metrics, const QList<ChipText>& chips, int* contentWidth);
void paintChip(QPainter& painter, const QRectF& box, const ChipText& chip, const ColorScheme& scheme, bool rtl);
// Whether a strip of contentWidth in a view of viewWidth scrolled to offset can go back and on.
std::pair<bool, bool> scrollFlags(int contentWidth, int viewWidth, int offset);

} // namespace rule_chips

// A strip of chips that scrolls sideways, with a button at each end while there is more to see. Only the chips in
// view are painted, so a list of thousands of values costs no more than a few.
class SettingDetailChips final : public QWidget {
    Q_OBJECT

public:
    explicit SettingDetailChips(QWidget* parent = nullptr);
    void setChips(QList<ChipText> chips);
    int offset() const { return offset_; }
    bool canScrollBack() const { return flags().first; }
    bool canScrollOn() const { return flags().second; }
    void scrollToStart();
    void scrollToEnd();
    void jumpToStart();
    // Off in tests: scrolling then jumps.
    static void setAnimationsEnabled(bool enabled);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::pair<bool, bool> flags() const;
    int maxOffset() const;
    void scrollTo(int target);
    QRect backButton() const;
    QRect onButton() const;

    QList<ChipText> chips_;
    QList<int> lefts_;
    int contentWidth_ = 0;
    int offset_ = 0;
    QVariantAnimation* animation_;
};
