/*
 * Checks the Material look from its numbers up to finished pictures. The MaterialMetrics tests
 * call plain functions for sizes, corners, colours and the switch thumb, and need no theme. The
 * MaterialStyleTest cases work under a theme applied to the whole application, which the fixture
 * sets back to light. They judge drawn output by counting pixels near an expected colour with
 * pixelsNear(), not by comparing whole images. gallery() builds one page of controls, which the
 * last test draws and saves in light and dark.
 */
#include "core/theme/app_icons.h"
#include "core/theme/material_metrics.h"
#include "core/theme/widget/material_controls.h"
#include "core/theme/widget/material_style.h"
#include "screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using material::Kind;

// The expected size is the content plus the side padding of its kind, raised to a least width and
// height where the content is small.
TEST(MaterialMetrics, buttonSizesFollowTheKind) {
    struct Case {
        Kind kind;
        bool icon;
        QSize content;
        QSize expected;
    };
    // Widths are leading padding, content and trailing padding. Filled with an icon gives 16 + 86
    // + 24 = 126, and a chip with an icon 8 + 66 + 16 = 90. The narrow text button comes to 12 +
    // 10 + 12 = 34 and is raised to 48. The first segment gets 24 in all: 40 + 24 = 64.
    const Case cases[] = {
        {Kind::filled, false, {60, 16}, {108, 40}},  // 24 + 60 + 24
        {Kind::filled, true, {86, 18}, {126, 40}},   // 16 at the icon's side
        {Kind::text, false, {60, 16}, {84, 40}},     // 12 at each side
        {Kind::text, false, {10, 16}, {48, 40}},     // never under 48 wide
        {Kind::chip, false, {40, 16}, {72, 32}},     // chips are 32 high, 16 at the sides
        {Kind::chip, true, {66, 18}, {90, 32}},      // 8 at the icon's side
        {Kind::segmentFirst, false, {40, 16}, {64, 40}},
        {Kind::outlined, false, {60, 52}, {108, 52}}, // content taller than the button grows it
    };
    for (const auto& c : cases)
        EXPECT_EQ(material::buttonSize(c.content, c.kind, c.icon), c.expected) << int(c.kind);
}

TEST(MaterialMetrics, shapesAndStateLayers) {
    // A filled button is rounded by half its height, 40 / 2 = 20, which makes its ends half
    // circles. The card keeps a radius of 12 even at a height of 200.
    EXPECT_EQ(material::cornerRadius(Kind::filled, 40), 20);
    EXPECT_EQ(material::cornerRadius(Kind::chip, 32), 8);
    EXPECT_EQ(material::cornerRadius(Kind::card, 200), 12);
    // Segments are rounded at the outer ends of the row, so that neighbours meet with straight
    // edges and read as one control.
    EXPECT_TRUE(material::segmentCorners(Kind::segmentFirst).leading);
    EXPECT_FALSE(material::segmentCorners(Kind::segmentFirst).trailing);
    EXPECT_FALSE(material::segmentCorners(Kind::segmentMiddle).leading);
    EXPECT_TRUE(material::segmentCorners(Kind::segmentLast).trailing);

    // Opacities do not add up. The first flag alone gives 0.08, and with the second also set the
    // result is 0.10, not 0.18.
    EXPECT_DOUBLE_EQ(material::stateLayerOpacity(false, false, false), 0.0);
    EXPECT_DOUBLE_EQ(material::stateLayerOpacity(true, false, false), 0.08);
    EXPECT_DOUBLE_EQ(material::stateLayerOpacity(true, true, false), 0.10);
    EXPECT_DOUBLE_EQ(material::stateLayerOpacity(false, false, true), 0.10);

    const QColor half = material::blend(Qt::white, Qt::black, 0.5);
    // Half of white (1.0) and half of black (0.0) make 0.5. The tolerance covers 8-bit channels,
    // whose steps are about 0.004. Blending over an opaque base must stay opaque.
    EXPECT_NEAR(half.redF(), 0.5, 0.01);
    EXPECT_EQ(half.alpha(), 255);
    // Over nothing, the layer alone shows at its opacity.
    EXPECT_NEAR(material::blend(Qt::transparent, Qt::black, 0.1).alphaF(), 0.1, 0.01);
}

// The thumb is centred 16 from one end of the track, and its size depends on the state. Right to
// left swaps the ends but not the sizes.
TEST(MaterialMetrics, switchThumbGrowsAndMovesToTheOnEnd) {
    const QRectF track(0, 0, 52, 32);
    struct Case {
        bool on, pressed, rtl;
        QRectF expected;
    };
    // The left edge is the centre less half the width. Off is centred at 16, so 16 - 8 = 8. On is
    // centred at 52 - 16 = 36, so 36 - 12 = 24, or 36 - 14 = 22 when pressed. Right to left, off
    // gives 36 - 8 = 28 and on gives 16 - 12 = 4. The top edge centres the thumb in the height of
    // 32: (32 - 24) / 2 = 4.
    const Case cases[] = {
        {false, false, false, {8, 8, 16, 16}},   // off: 16 across, centred 16 from the leading end
        {true, false, false, {24, 4, 24, 24}},   // on: 24 across at the trailing end
        {true, true, false, {22, 2, 28, 28}},    // pressed: 28
        {false, false, true, {28, 8, 16, 16}},   // right to left: off is at the right
        {true, false, true, {4, 4, 24, 24}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(material::switchThumb(track, c.on, c.pressed, c.rtl), c.expected) << c.on << c.pressed << c.rtl;
}

// The theme belongs to the application, not to one test. Light is applied before and after, so a
// test that switches to dark leaves nothing behind, even when an ASSERT ends it early.
class MaterialStyleTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::applyTestTheme(false); }
    void TearDown() override { testsupport::applyTestTheme(false); }
};

// Counts the pixels of a picture close to a colour.
int pixelsNear(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Pixels with an alpha of 200 or less are left out, which drops the faint edges of
            // smoothed shapes. Each channel may differ by up to 7, so a red of 100 matches 93 to
            // 107.
            if (pixel.alpha() > 200 && std::abs(pixel.red() - colour.red()) < 8 &&
                std::abs(pixel.green() - colour.green()) < 8 && std::abs(pixel.blue() - colour.blue()) < 8)
                ++count;
        }
    return count;
}

TEST_F(MaterialStyleTest, iconsAreCrispAtEveryScaleAndFollowThePalette) {
    // Stops here without the icon font, since the pixel counts below would then say nothing about
    // the icons.
    ASSERT_FALSE(AppIcons::fontFamily().isEmpty()) << "fonts-material-design-icons-iconfont is not installed";
    const QIcon icon = AppIcons::icon(Glyph::home, IconRole::primary);
    // Drawn at the device size asked for, not scaled from a smaller picture.
    const QPixmap one = icon.pixmap(QSize(24, 24), 1.0);
    // At scale 2 the logical size stays 24 by 24 while the picture has 48 by 48 device pixels.
    const QPixmap two = icon.pixmap(QSize(24, 24), 2.0);
    EXPECT_EQ(one.size(), QSize(24, 24));
    EXPECT_EQ(two.size(), QSize(48, 48));
    EXPECT_DOUBLE_EQ(two.devicePixelRatio(), 2.0);
    const QColor primary = QApplication::palette().color(QPalette::Highlight);
    // The primary colour is read from the palette's Highlight role. The limit is 400 of 48 * 48 =
    // 2304 pixels; the dark check below asks for 100 of 24 * 24 = 576, the same share.
    EXPECT_GT(pixelsNear(two.toImage(), primary), 400);

    // A theme change recolours the same icon.
    testsupport::applyTestTheme(true);
    const QColor darkPrimary = QApplication::palette().color(QPalette::Highlight);
    // The two primaries must differ, or the later check for none of the old colour would
    // contradict the check for the new one.
    ASSERT_NE(primary, darkPrimary);
    const QImage dark = icon.pixmap(QSize(24, 24), 1.0).toImage();
    EXPECT_GT(pixelsNear(dark, darkPrimary), 100);
    // The icon was made and drawn under the light theme, so a picture kept from then would show up
    // here.
    EXPECT_EQ(pixelsNear(dark, primary), 0);

    // Disabled takes the disabled colour; a fixed colour stays.
    const QImage red = AppIcons::icon(Glyph::error, QColor(Qt::red)).pixmap(QSize(24, 24)).toImage();
    EXPECT_GT(pixelsNear(red, Qt::red), 100);
    const QImage off = icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
    // The dark theme is still applied, so its primary is the colour that a disabled icon must not
    // show.
    EXPECT_EQ(pixelsNear(off, darkPrimary), 0);
}

TEST_F(MaterialStyleTest, controlsTakeTheirMetrics) {
    auto* filled = material::button(QStringLiteral("Save"), Kind::filled);
    // Owns the button, and through it the chip and the switch, which are made as its children.
    std::unique_ptr<QWidget> owner(filled);
    EXPECT_EQ(filled->sizeHint().height(), 48); // 40 and the touch margin
    auto* chip = material::button(QStringLiteral("Chip"), Kind::chip, filled);
    // The chip's 32 with the same margin of 8 that takes the filled button from 40 to 48.
    EXPECT_EQ(chip->sizeHint().height(), 40);
    auto* toggle = material::switchToggle(filled);
    EXPECT_GE(toggle->sizeHint().width(), 52);
    EXPECT_GE(toggle->sizeHint().height(), 32);
    // Lives on the stack although it has a parent. It is declared after the owner, so it is
    // destroyed first and leaves the parent's list of children; in the other order the parent
    // would delete a stack object.
    QLineEdit field(filled);
    EXPECT_EQ(field.sizeHint().height(), 48);
}

// A page of every control in each state, for review.
QWidget* gallery() {
    // Has no parent, so the caller takes ownership of the page and of all that is placed in it.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    int row = 0;
    // Adds one row: the title in column 0 and the widgets side by side in column 1. Works on the
    // local grid and row by reference, so it must not outlive this function.
    const auto line = [&](const QString& title, std::initializer_list<QWidget*> widgets) {
        grid->addWidget(new QLabel(title), row, 0);
        auto* holder = new QWidget;
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // The widgets come in without a parent; adding them to the layout hands them to the
        // holder, which the grid in turn hands to the page.
        for (auto* widget : widgets)
            layout->addWidget(widget);
        // Takes up the spare width, so that the widgets are not stretched across the row.
        layout->addStretch();
        grid->addWidget(holder, row++, 1);
    };
    auto* disabled = material::button(QStringLiteral("Disabled"), Kind::filled);
    disabled->setEnabled(false);
    line(QStringLiteral("Buttons"),
         {material::button(QStringLiteral("Filled"), Kind::filled),
          material::button(QStringLiteral("Tonal"), Kind::tonal),
          material::button(QStringLiteral("Outlined"), Kind::outlined),
          material::button(QStringLiteral("Text"), Kind::text),
          material::button(QStringLiteral("Delete"), Kind::danger, Glyph::deleteOutline), disabled});
    auto* chipOn = material::button(QStringLiteral("Selected"), Kind::chip);
    // Must come before setChecked(), which Qt ignores on a button that is not checkable.
    chipOn->setCheckable(true);
    chipOn->setChecked(true);
    auto* first = material::button(QStringLiteral("Day"), Kind::segmentFirst);
    auto* middle = material::button(QStringLiteral("Week"), Kind::segmentMiddle);
    auto* last = material::button(QStringLiteral("Month"), Kind::segmentLast);
    for (auto* segment : {first, middle, last})
        segment->setCheckable(true);
    middle->setChecked(true);
    line(QStringLiteral("Chips"), {material::button(QStringLiteral("Chip"), Kind::chip, Glyph::filterList), chipOn});
    // The segments get a holder of their own with no spacing, since line() would set them 8 apart.
    auto* segments = new QWidget;
    auto* segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    for (auto* segment : {first, middle, last})
        segmentLayout->addWidget(segment);
    line(QStringLiteral("Segments"), {segments});
    auto* on = material::switchToggle();
    on->setChecked(true);
    auto* offDisabled = material::switchToggle();
    offDisabled->setEnabled(false);
    auto* checked = new QCheckBox(QStringLiteral("Checked"));
    checked->setChecked(true);
    // Radio buttons with the same parent exclude each other by default, so one of the two in this
    // row can be on.
    auto* radioOn = new QRadioButton(QStringLiteral("Chosen"));
    radioOn->setChecked(true);
    line(QStringLiteral("Toggles"), {material::switchToggle(), on, offDisabled, new QCheckBox(QStringLiteral("Box")),
                                     checked, new QRadioButton(QStringLiteral("Radio")), radioOn});
    auto* field = new QLineEdit(QStringLiteral("1080"));
    auto* wrong = new QLineEdit(QStringLiteral("abc"));
    material::setFieldError(wrong, true);
    auto* hint = new QLineEdit;
    hint->setPlaceholderText(QStringLiteral("Hint"));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("English"), QStringLiteral("Deutsch")});
    line(QStringLiteral("Fields"), {field, wrong, hint, combo});
    auto* rail = new QToolButton;
    rail->setIcon(AppIcons::icon(Glyph::home));
    rail->setText(QStringLiteral("Home"));
    rail->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    rail->setCheckable(true);
    rail->setChecked(true);
    rail->setAutoRaise(true);
    rail->setMinimumSize(72, 60);
    auto* progress = new QProgressBar;
    progress->setTextVisible(false);
    // The default range is 0 to 100, so the bar is drawn 40 percent full.
    progress->setValue(40);
    progress->setMinimumWidth(160);
    line(QStringLiteral("Icons"), {material::iconButton(Glyph::moreVert, QStringLiteral("More")), rail,
                                   material::iconButton(Glyph::search, QStringLiteral("Search")), progress});
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("First row"), QStringLiteral("Chosen row"), QStringLiteral("Third row")});
    // Rows count from 0, so this selects "Chosen row".
    list->setCurrentRow(1);
    list->setFixedSize(240, 120);
    auto* card = new QFrame;
    material::setKind(card, Kind::card);
    card->setFixedSize(200, 120);
    // Placed by hand as a child of the card, which has no layout.
    auto* cardText = new QLabel(QStringLiteral("A filled card"), card);
    cardText->move(16, 16);
    auto* outlined = new QFrame;
    material::setKind(outlined, Kind::outlinedCard);
    outlined->setFixedSize(200, 120);
    line(QStringLiteral("Lists and cards"), {list, card, outlined});
    return page;
}

// Builds the page anew after each theme is applied and checks one colour before saving, so that a
// page drawn without the scheme fails here instead of just giving an odd picture.
TEST_F(MaterialStyleTest, savesGalleryPictures) {
    for (const bool dark : {false, true}) {
        testsupport::applyTestTheme(dark);
        std::unique_ptr<QWidget> page(gallery());
        page->resize(1000, 520);
        page->show();
        testsupport::readyForPicture(page.get());
        // The gallery takes the scheme's colours: the filled button's container is the primary role.
        const QImage picture = page->grab().toImage();
        EXPECT_GT(pixelsNear(picture, MaterialStyle::install()->scheme().primary), 500);
        // Keeps the pictures of the two rounds under different names.
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        testsupport::saveScreenshot(page.get(), QStringLiteral("controls-gallery-") + suffix);

        QMenu menu;
        menu.addAction(AppIcons::icon(Glyph::edit), QStringLiteral("Edit"));
        menu.addAction(AppIcons::icon(Glyph::contentCopy), QStringLiteral("Copy"));
        menu.addSeparator();
        menu.addAction(AppIcons::icon(Glyph::deleteOutline), QStringLiteral("Delete"));
        // The menu is never opened, so it has to be given its size before it is drawn.
        menu.adjustSize();
        testsupport::saveScreenshot(&menu, QStringLiteral("controls-menu-") + suffix);
    }
}

} // namespace
