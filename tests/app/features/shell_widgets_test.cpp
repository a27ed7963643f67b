/*
 * Exercises shared widgets on their own: right to left labels, the splash cover, the form text
 * field and the image views. The tests build a widget directly, act on it through code or
 * simulated keys, and read back its children, its state or its grabbed pixels. The layout
 * direction belongs to the whole application, so the test that flips it has to put it back for the
 * tests that follow.
 */
#include "core/widget/custom_text_form_field.h"
#include "core/widget/gen_images.h"
#include "core/widget/native_splash.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "features/common/widget/pref_tile.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

// The leftmost column whose pixels differ from the top-left one (the background), or -1.
int firstInkColumn(const QImage& image, int fromX, int toX) {
    // The corner pixel must be free of text, or ink would be taken for the background. Columns
    // form the outer loop, so the first difference found is the leftmost one, and toX itself is
    // not examined.
    const QColor background = image.pixelColor(0, 0);
    for (int x = fromX; x < toX; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != background)
                return x;
    return -1;
}

// Right to left, a two-line preference row and a dialog title start at the right edge even for Latin text: the
// text sits beside the icon that moved right, not against the left edge.
TEST(RightToLeftTest, preferenceRowsAndDialogTitlesStartAtTheRight) {
    // A failing ASSERT returns from the test at once. Resetting the direction in a destructor
    // makes sure that it happens on that path too.
    const struct Restore {
        ~Restore() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    } restore;
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QWidget host;
    host.resize(600, 200);
    // The tile lives on the stack but has host as its parent. It must be declared after host, so
    // that it is destroyed first and host does not delete it again.
    PrefTile tile(Glyph::sort, QStringLiteral("Sort by name"), &host);
    tile.setSubtitle(QStringLiteral("A to Z"));
    tile.setGeometry(0, 0, 600, 72);
    QLabel* title = dialog_support::titleLabel(QStringLiteral("Delete profile"), &host);
    title->setGeometry(0, 100, 600, 40);
    host.show();
    QCoreApplication::processEvents();
    for (QLabel* label : {tile.findChild<QLabel*>(QStringLiteral("title")), tile.findChild<QLabel*>(QStringLiteral("subtitle")), title}) {
        ASSERT_NE(label, nullptr);
        const QImage image = label->grab().toImage();
        const int ink = firstInkColumn(image, 0, image.width());
        // In a label 600 px wide, the text has to begin beyond column 300. A label that draws
        // nothing gives -1 and fails too.
        EXPECT_GT(ink, image.width() / 2) << label->text().toStdString();
    }
}

TEST(SplashCoverTest, coversTheRootViewUntilRemovedOnce) {
    SplashState state;
    auto* child = new QWidget;
    // With a fade of zero length the cover is done as soon as the splash is removed, which the
    // checks below rely on.
    SplashCover cover(child, state, std::chrono::milliseconds(0));
    ASSERT_NE(cover.splash(), nullptr);
    // While it still covers the view, the splash keeps clicks from reaching the widgets
    // underneath.
    EXPECT_FALSE(cover.splash()->testAttribute(Qt::WA_TransparentForMouseEvents));
    int changes = 0;
    QObject::connect(&state, &SplashState::showingChanged, [&] { ++changes; });

    state.remove();
    // The second removal must have no effect, so the signal is counted once.
    state.remove();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(state.isRemoved());
    EXPECT_TRUE(cover.isDone());
    EXPECT_EQ(cover.child(), child);
}

TEST(SplashCoverTest, aCoverMadeAfterTheRemovalNeverShowsTheSplash) {
    SplashState state;
    state.remove();
    SplashCover cover(new QWidget, state);
    EXPECT_TRUE(cover.isDone());
}

TEST(SplashCoverTest, theFadingSplashLetsInputThrough) {
    SplashState state;
    // Uses the default fade length, so the splash still exists right after the removal and can be
    // examined while fading.
    SplashCover cover(new QWidget, state);
    state.remove();
    ASSERT_NE(cover.splash(), nullptr);
    EXPECT_TRUE(cover.splash()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(CustomTextFormFieldTest, checksOnlyWhenAskedAndFollowsTheTextDirection) {
    QString changed;
    // With maxLines unset the field is a single line, so its editor is a QLineEdit.
    CustomTextFormField field({.initialValue = QStringLiteral("80"),
                               .label = QStringLiteral("Port"),
                               .hint = QStringLiteral("1 to 65535"),
                               .maxLines = std::nullopt,
                               .onChanged = [&](const QString& text) { changed = text; },
                               .validator = [](const QString& text) -> std::optional<QString> {
                                   if (text.isEmpty())
                                       return QStringLiteral("required");
                                   return std::nullopt;
                               },
                               .inputFormatters = {[](const QString& text) { return text.trimmed(); }}});
    auto* input = field.findChild<QLineEdit*>(QStringLiteral("input"));
    auto* error = field.findChild<QLabel*>(QStringLiteral("error"));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->text(), "80");
    EXPECT_EQ(input->placeholderText(), "1 to 65535");
    EXPECT_EQ(field.findChild<QLabel*>(QStringLiteral("label"))->text(), "Port");

    input->clear();
    // The empty text is already invalid, but the validator's message stays hidden until validate()
    // is called.
    EXPECT_TRUE(error->isHidden());
    EXPECT_FALSE(field.validate());
    EXPECT_EQ(error->text(), "required");

    input->setText(QStringLiteral("سلام دنیا"));
    EXPECT_EQ(input->layoutDirection(), Qt::RightToLeft);
    // QLineEdit emits textEdited only for edits by the user, not for setText(), so the signal is
    // sent by hand to imitate typing. The formatter trims the text before it reaches the input and
    // onChanged.
    Q_EMIT input->textEdited(QStringLiteral(" 443 "));
    EXPECT_EQ(input->text(), "443");
    EXPECT_EQ(changed, "443");
    // Digits have no strong direction, so the field returns to left to right after the Persian
    // text.
    EXPECT_EQ(input->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(field.validate());
}

TEST(CustomTextFormFieldTest, sharesItsTextWithTheCallersControllerOrItsOwn) {
    // Declared before the field that borrows it, so it is still alive when the field is destroyed.
    TextFieldController shared(QStringLiteral("from the caller"));
    QStringList changes;
    CustomTextFormField::Settings settings;
    settings.initialValue = QStringLiteral("ignored");
    settings.onChanged = [&](const QString& text) { changes << text; };
    settings.controller = &shared;
    CustomTextFormField field(settings);
    EXPECT_EQ(field.controller(), &shared);
    EXPECT_EQ(field.input()->text(), "from the caller");
    shared.setText(QStringLiteral("set in code"));
    EXPECT_EQ(field.input()->text(), "set in code");
    // Text set through the controller reaches the input but not onChanged, which reports only what
    // the user types.
    EXPECT_TRUE(changes.isEmpty());
    field.input()->selectAll();
    QTest::keyClicks(field.input(), QStringLiteral("typed"));
    EXPECT_EQ(shared.text(), "typed");
    // Each key press can report a change, so only the last one holds the whole word.
    EXPECT_EQ(changes.last(), "typed");

    CustomTextFormField::Settings ownSettings;
    ownSettings.initialValue = QStringLiteral("start");
    CustomTextFormField own(ownSettings);
    ASSERT_NE(own.controller(), nullptr);
    EXPECT_EQ(own.controller()->text(), "start");
    // A controller made by the field is its child and is deleted with it, whereas one passed in
    // stays with the caller.
    EXPECT_EQ(own.controller()->parent(), &own);
}

TEST(CustomTextFormFieldTest, moreThanOneLineMakesAMultiLineFieldOfThatHeight) {
    const struct {
        std::optional<int> maxLines;
        bool multiLine;
    } cases[] = {{std::nullopt, false}, {1, false}, {4, true}};
    for (const auto& c : cases) {
        QStringList changes;
        CustomTextFormField::Settings settings;
        settings.initialValue = QStringLiteral("a");
        settings.maxLines = c.maxLines;
        settings.onChanged = [&](const QString& text) { changes << text; };
        // The limit counts the whole text, including line breaks.
        settings.inputFormatters = {[](const QString& text) { return text.left(12); }};
        CustomTextFormField field(settings);
        EXPECT_EQ(field.isMultiLine(), c.multiLine);
        // Exactly one editor exists: input() is null for a multi-line field.
        EXPECT_EQ(field.input() == nullptr, c.multiLine);
        if (!c.multiLine)
            continue;
        auto* edit = field.multiLineInput();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->toPlainText(), "a");
        EXPECT_GE(edit->height(), 4 * edit->fontMetrics().lineSpacing());
        // Leaves room for the frame and a little padding, but not for a fifth full line of text.
        EXPECT_LT(edit->height(), 5 * edit->fontMetrics().lineSpacing() + 2 * edit->frameWidth() + 8);
        EXPECT_TRUE(edit->tabChangesFocus());
        // The keys must land behind the initial letter, so the cursor is moved to the end first.
        QTextCursor end = edit->textCursor();
        end.movePosition(QTextCursor::End);
        edit->setTextCursor(end);
        QTest::keyClicks(edit, QStringLiteral("b"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("cdefghijklmnop"));
        // The text "ab" and the line break take 3 of the 12 characters, which leaves 9 for the
        // letters c to k; l to p are cut off.
        EXPECT_EQ(field.text(), "ab\ncdefghijk");
        EXPECT_EQ(edit->toPlainText(), "ab\ncdefghijk");
        EXPECT_EQ(changes.last(), "ab\ncdefghijk");
    }
}

TEST(CustomTextFormFieldTest, correctionsOnlyWhenAskedAndSentencesCapitalised) {
    for (const bool autocorrect : {true, false}) {
        for (const int lines : {1, 3}) {
            CustomTextFormField::Settings settings;
            settings.maxLines = lines;
            settings.autocorrect = autocorrect;
            CustomTextFormField field(settings);
            // The two editors are of different classes, so one side is cast to give the
            // conditional a common type. With 1 and 3 lines, both kinds are checked.
            QWidget* editor = field.isMultiLine() ? static_cast<QWidget*>(field.multiLineInput()) : field.input();
            EXPECT_EQ(editor->inputMethodHints().testFlag(Qt::ImhNoPredictiveText), !autocorrect);
            EXPECT_FALSE(editor->inputMethodHints().testFlag(Qt::ImhNoAutoUppercase));
        }
    }
}

TEST(GenImagesTest, theAssetsLoadAndFitTheirBox) {
    std::unique_ptr<AssetImageView> emblem(Assets::images::emblem.image());
    EXPECT_FALSE(emblem->pixmap().isNull());
    emblem->setPath(QStringLiteral(":/missing.png"));
    // A path that cannot be loaded must still leave a picture in the view.
    EXPECT_FALSE(emblem->pixmap().isNull());

    std::unique_ptr<SvgImageView> logo(Assets::images::logo.svg(48, 32, QColor(Qt::red)));
    EXPECT_EQ(logo->width(), 48);
    EXPECT_EQ(logo->height(), 32);
    const QImage picture = logo->grab().toImage();
    bool red = false;
    // Looks along the middle row for one pixel of pure red. Smoothed edges blend with the
    // background, so a single fully covered pixel is enough to prove the tint.
    for (int x = 0; x < picture.width() && !red; ++x)
        red = picture.pixelColor(x, picture.height() / 2) == QColor(Qt::red);
    EXPECT_TRUE(red);
}

} // namespace
