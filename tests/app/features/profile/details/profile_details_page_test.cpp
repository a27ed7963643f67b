// The profile details page offscreen: the form for remote and local profiles, the interval, saving, the editor
// keeping what is typed while its reports come back, and pictures (light and dark, wide and narrow) when
// QUILLMARSH_SCREENSHOTS is set.

#include "core/theme/widget/material_style.h"
#include "features/app/app_pages.h"
#include "features/profile/details/json_editor.h"
#include "features/profile/details/json_row_delegate.h"
#include "features/common/widget/shared_views.h"
#include "features/profile/details/profile_details_page.h"
#include "profile_details_fixture.h"
#include "screenshots.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

using namespace profile_details_test;
using namespace std::chrono_literals;

namespace {

// Does nothing when the variable is unset or empty, so the picture test still exercises the page
// in ordinary runs. A failed write is reported under the picture's name without ending the test.
void saveDetails(QWidget* widget, const QString& name) {
    if (qEnvironmentVariableIsEmpty("QUILLMARSH_SCREENSHOTS"))
        return;
    const QString dir = QStringLiteral(PROFILES_UI_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(widget->grab().save(dir + u"/"_s + name + u".png"_s)) << name.toStdString();
}

// Applies the theme for one scope and goes back to light in the destructor, so an ASSERT that
// leaves the test early cannot leave later tests dark. Create it before the page, so that the page
// is built under the theme.
class DetailsPalette {
public:
    explicit DetailsPalette(bool dark) { testsupport::applyTestTheme(dark); }
    ~DetailsPalette() { testsupport::applyTestTheme(false); }
};

class ProfileDetailsPageTest : public ProfileDetailsFixture {
protected:
    void SetUp() override {
        ProfileDetailsFixture::SetUp();
        // Set through a static call, so it holds for pages made later too. Without animations the
        // tests can check visibility right after a click.
        ProfileDetailsPage::setAnimationsEnabled(false);
    }
    // The page was given a reference to the container, so the widgets have to go before the base
    // class resets it.
    void TearDown() override {
        frame.reset();
        ProfileDetailsFixture::TearDown();
    }
    // Builds the page inside a fresh frame, which owns it; calling it again destroys the earlier
    // page, and pointers into that page dangle. The frame is shown before the wait because a child
    // does not count as visible until its ancestors are. Loading may end in the JSON editor, the
    // plain editor or the error placeholder, and tests then assert which one they got.
    ProfileDetailsPage* show(const QString& id, QSize size = {868, 720}) {
        frame = std::make_unique<QWidget>();
        frame->setAutoFillBackground(true);
        frame->resize(size);
        page = new ProfileDetailsPage(*container, id, frame.get());
        page->resize(size);
        frame->show();
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return page->editor() || page->plainEditor() ||
                   page->findChild<ErrorBodyPlaceholder*>(u"errorPlaceholder"_s)->isVisible();
        }));
        return page;
    }
    // Gives null when no descendant has both this name and this type, which lets tests assert that
    // a control is absent.
    template <typename T> T* child(const QString& name) { return page->findChild<T*>(name); }

    std::unique_ptr<QWidget> frame;
    ProfileDetailsPage* page = nullptr;
};

} // namespace

TEST_F(ProfileDetailsPageTest, ARemoteProfileShowsItsFormAndSavesTheRename) {
    show(u"sub-1"_s);
    ASSERT_TRUE(page->editor());
    auto* saveButton = child<QPushButton>(u"save"_s);
    EXPECT_FALSE(saveButton->isEnabled());
    EXPECT_TRUE(child<QLabel>(u"url"_s));
    EXPECT_EQ(child<QLabel>(u"intervalText"_s)->text(), u"Auto"_s);
    // With no override the slider shows the profile's own 12 hours while the label says "Auto".
    EXPECT_EQ(child<QSlider>(u"interval"_s)->value(), 12);
    EXPECT_EQ(child<QSlider>(u"interval"_s)->maximum(), 96);

    // The named widget wraps the actual line edit, hence the second lookup.
    auto* name = child<QWidget>(u"name"_s)->findChild<QLineEdit*>();
    name->selectAll();
    QTest::keyClicks(name, u"Renamed"_s);
    EXPECT_TRUE(saveButton->isEnabled());
    // The typed name goes into the state's user override before anything is saved.
    EXPECT_EQ(state(u"sub-1"_s).profile.userOverride()->name, u"Renamed"_s);
    saveButton->click();
    // Saving finishes asynchronously, so wait for both toasts before looking at the repository.
    ASSERT_TRUE(testsupport::waitUntil([&] { return messenger.toasts.size() == 2; }));
    EXPECT_EQ(messenger.toasts, (QStringList{u"Profile updated"_s, u"Profile saved"_s}));
    // A rename leaves the configuration alone, so it goes through updateOverride and not through
    // offlineUpdate.
    EXPECT_TRUE(repository->contentSaves.empty());
    ASSERT_EQ(repository->overrideSaves.size(), 1U);
}

// Builds the page the way the router does, from a route name and an id parameter. The local
// unique_ptr destroys the page before TearDown resets the container it uses.
TEST_F(ProfileDetailsPageTest, TheProfileDetailsRouteBuildsThePageForItsId) {
    platform::RouteState route;
    route.name = u"profileDetails"_s;
    route.pathParameters.insert(u"id"_s, u"sub-1"_s);
    std::unique_ptr<QWidget> built(appPages(*container)(route));
    auto* details = qobject_cast<ProfileDetailsPage*>(built.get());
    ASSERT_TRUE(details);
    ASSERT_TRUE(testsupport::waitUntil([&] { return details->editor() != nullptr; }));
}

TEST_F(ProfileDetailsPageTest, AnEmptyNameIsRefusedBeforeSaving) {
    show(u"sub-1"_s);
    auto* name = child<QWidget>(u"name"_s)->findChild<QLineEdit*>();
    // clear() emits textChanged but not textEdited, so a letter is typed and deleted to reach the
    // empty name by a user's edit.
    name->clear();
    QTest::keyClick(name, Qt::Key_A);
    QTest::keyClick(name, Qt::Key_Backspace);
    // Calls save() directly, so the refusal is tested whatever state the button is in.
    page->save();
    // Gives a save that had started the chance to show up before the lists are checked for being
    // empty.
    testsupport::drainEvents();
    EXPECT_TRUE(repository->overrideSaves.empty());
    EXPECT_TRUE(messenger.toasts.isEmpty());
}

TEST_F(ProfileDetailsPageTest, TheIntervalFollowsTheOverrideAndTheSwitch) {
    RemoteProfileEntity profile = remoteProfile();
    // The override has to be in the repository before show(), since the page reads the profile
    // when it opens.
    UserOverride stored;
    stored.updateInterval = 120;
    profile.userOverride = stored;
    repository->profile = ProfileEntity(profile);
    show(u"sub-1"_s);
    auto* slider = child<QSlider>(u"interval"_s);
    // The maximum is 96 for the 12 hour profile, but an override of 120 raises it to 120 so that
    // the slider can show the stored value.
    EXPECT_EQ(slider->maximum(), 120);
    EXPECT_EQ(slider->value(), 120);
    // 120 hours are exactly 5 days, so the hours part is empty and the separating space stays at
    // the end.
    EXPECT_EQ(child<QLabel>(u"intervalText"_s)->text(), u"5 days "_s);

    // Turning updates off hides the interval without forgetting it: after the second click the
    // slider is still at 120.
    child<QCheckBox>(u"disableAutoUpdate"_s)->click();
    EXPECT_TRUE(state(u"sub-1"_s).profile.userOverride()->isAutoUpdateDisable);
    EXPECT_FALSE(child<QWidget>(u"intervalBlock"_s)->isVisible());
    child<QCheckBox>(u"disableAutoUpdate"_s)->click();
    EXPECT_TRUE(child<QWidget>(u"intervalBlock"_s)->isVisible());
    EXPECT_EQ(slider->value(), 120);

    slider->setFocus();
    // The key moves the focus away from the slider and leaves its value as it was.
    QTest::keyClick(slider, Qt::Key_Up);
    EXPECT_EQ(slider->value(), 120);
    EXPECT_FALSE(slider->hasFocus());
    slider->setValue(30);
    EXPECT_EQ(state(u"sub-1"_s).profile.userOverride()->updateInterval, 30);
    // 30 hours split into one day of 24 and the remaining 6.
    EXPECT_EQ(child<QLabel>(u"intervalText"_s)->text(), u"1 day 6 hours"_s);
}

// With no generated configuration the page falls back to the raw text, which is not JSON and so
// opens in the plain editor.
TEST_F(ProfileDetailsPageTest, ALocalProfileShowsNoSubscriptionControls) {
    repository->profile = ProfileEntity(localProfile());
    repository->generated.reset();
    repository->raw = u"vless://id@host:443#a"_s;
    show(u"local-1"_s);
    EXPECT_FALSE(child<QLabel>(u"url"_s));
    EXPECT_FALSE(child<QCheckBox>(u"disableAutoUpdate"_s));
    EXPECT_FALSE(child<QSlider>(u"interval"_s));
    ASSERT_TRUE(page->plainEditor());
    EXPECT_EQ(page->plainEditor()->toPlainText(), u"vless://id@host:443#a"_s);
    page->plainEditor()->appendPlainText(u"trojan://pw@host:443#b"_s);
    // The appended line is in the state at once, joined by a newline. Unlike the JSON editor's
    // reports, this needs no step of the clock.
    EXPECT_EQ(state(u"local-1"_s).config.valueOrNull()->text, u"vless://id@host:443#a\ntrojan://pw@host:443#b"_s);
    EXPECT_FALSE(state(u"local-1"_s).config.valueOrNull()->isJson);
}

// The fixture stores "sub-1", so the lookup of "gone" succeeds with nothing in it, and the page
// has to turn that into an error.
TEST_F(ProfileDetailsPageTest, AMissingProfileShowsTheError) {
    show(u"gone"_s);
    auto* error = child<ErrorBodyPlaceholder>(u"errorPlaceholder"_s);
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(error->message().isEmpty());
    EXPECT_FALSE(child<QPushButton>(u"save"_s)->isEnabled());
}

TEST_F(ProfileDetailsPageTest, TypingInARowSurvivesAReportOfAnotherEdit) {
    show(u"sub-1"_s);
    JsonEditor* editor = page->editor();
    JsonTreeModel* model = editor->controller()->model();
    // The path starts at the "config" root row, while document() further down starts inside it.
    // Index 0 is proxy-a, though it stands fourth in generatedConfig: the groups and direct
    // outbounds ahead of it are not in the edited document.
    const auto proxy = json_editor::KeyPath{std::string("config"), std::string("outbounds"), std::size_t(0)};
    // Unfolds the proxy so that its fields have rows to look up and edit.
    model->toggle(model->rowOf(proxy));
    auto serverPath = proxy;
    serverPath.push_back(std::string("server"));
    auto portPath = proxy;
    portPath.push_back(std::string("server_port"));

    editor->tree()->editField(model->rowOf(serverPath), JsonRowDelegate::Field::value);
    auto* field = editor->tree()->findChild<QLineEdit*>(u"valueEditor"_s);
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClicks(field, u"198.51.100.4"_s);

    // Another edit is reported while the field is still open; the page takes the report without rebuilding.
    model->setValue(model->rowOf(portPath), 8443);
    // The editor reports after a quiet period on the fake clock, so the port change reaches the
    // state once these 500 ms have passed.
    clock.advance(500ms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return state(u"sub-1"_s).isDetailsChanged; }));
    EXPECT_NE(state(u"sub-1"_s).config.valueOrNull()->text.indexOf(u"8443"_s), -1);
    // Comparing pointers proves that the editor and the open field are the same objects, not
    // rebuilt ones with equal content.
    EXPECT_EQ(page->editor(), editor);
    EXPECT_EQ(editor->tree()->findChild<QLineEdit*>(u"valueEditor"_s), field);
    EXPECT_EQ(field->text(), u"198.51.100.4"_s);

    // Leaving the field commits it and reports again.
    editor->tree()->setFocus();
    // The commit changes the model first; the state follows after another quiet period, hence the
    // second advance.
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->document()["outbounds"][0]["server"] == "198.51.100.4"; }));
    clock.advance(500ms);
    EXPECT_NE(state(u"sub-1"_s).config.valueOrNull()->text.indexOf(u"198.51.100.4"_s), -1);
}

// A line field holds at most 32,767 characters. A longer value is never cut: it is edited in the text view, where
// it is selected whole, and the document keeps it as it was.
TEST_F(ProfileDetailsPageTest, AValueTooLongForALineIsEditedInTheTextViewAndNeverCut) {
    const std::string password(40000, 'k');
    const json_editor::Json document = {
        {"outbounds", json_editor::Json::array({{{"type", "trojan"}, {"tag", "long"}, {"password", password}}})},
        {"endpoints", json_editor::Json::array()}};
    // The editor is built on its own here, without page or container, so it gets its own clock and
    // hands its reports to a local list.
    testsupport::FakeClock editorClock;
    std::vector<json_editor::Json> reports;
    frame = std::make_unique<QWidget>();
    frame->resize(868, 720);
    auto* editor = new JsonEditor(document, {{u"outbounds"_s}}, editorClock,
                                  [&reports](const json_editor::Json& value) { reports.push_back(value); }, frame.get());
    editor->resize(868, 720);
    frame->show();
    JsonTreeModel* model = editor->controller()->model();
    const auto proxy = json_editor::KeyPath{std::string("config"), std::string("outbounds"), std::size_t(0)};
    model->toggle(model->rowOf(proxy));
    auto passwordPath = proxy;
    passwordPath.push_back(std::string("password"));

    editor->tree()->editField(model->rowOf(passwordPath), JsonRowDelegate::Field::value);
    // Whatever field opened loses the focus, and the quiet passes.
    editor->tree()->setFocus();
    QCoreApplication::processEvents();
    // A shortened value committed when the focus left would be reported by now, so the empty list
    // below shows that nothing was changed.
    editorClock.advance(500ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->document(), document);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(editor->controller()->view(), EditorView::text);
    // The selection covers the whole value of 40,000 characters without its surrounding quotes.
    EXPECT_EQ(editor->textView()->textCursor().selectedText(), QString::fromStdString(password));
}

TEST_F(ProfileDetailsPageTest, TheNodeMenuButtonSaysWhatItIsFor) {
    show(u"sub-1"_s);
    JsonTreeView* tree = page->editor()->tree();
    const QModelIndex first = tree->model()->index(1, 0);
    const QRect cell = tree->visualRect(first);
    // The layout is relative to the row's cell, so the menu rectangle is moved to the cell's place
    // in the viewport.
    const QRect menu = tree->rowDelegate()->layoutOf(first.row(), tree->font()).menu.translated(cell.topLeft());
    const struct {
        // One point lies on the menu button and one 4 pixels inside the right edge of the row,
        // where an empty hint means that no tip is expected.
        QPoint at;
        QString hint;
    } cases[] = {{menu.center(), u"Add new object"_s}, {QPoint(cell.right() - 4, cell.center().y()), QString()}};
    for (const auto& each : cases) {
        // The tooltip is shared by the whole application and may take a moment to vanish, so a
        // leftover from the previous case has to be gone before the next hover.
        QToolTip::hideText();
        ASSERT_TRUE(testsupport::waitUntil([] { return !QToolTip::isVisible(); }));
        // A help event carries the position both in the viewport and on the screen. It is sent
        // straight to the viewport, so no real mouse movement or hover delay is involved.
        QHelpEvent hover(QEvent::ToolTip, each.at, tree->viewport()->mapToGlobal(each.at));
        QCoreApplication::sendEvent(tree->viewport(), &hover);
        // A tip may fade in: wait for it (bounded); no tip shows at once.
        if (each.hint.isEmpty())
            EXPECT_FALSE(QToolTip::isVisible()) << each.at.x();
        else
            EXPECT_TRUE(testsupport::waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == each.hint; }))
                << each.at.x() << " shows " << QToolTip::text().toStdString();
    }
    // Keeps the last tip from lingering into the next test.
    QToolTip::hideText();
}

// Goes through four combinations, light and dark at 868 and 420 pixels, and takes two pictures of
// each: the tree with a search, and the text view with invalid JSON.
TEST_F(ProfileDetailsPageTest, PicturesOfThePage) {
    for (const bool dark : {false, true}) {
        for (const int width : {868, 420}) {
            const DetailsPalette themed(dark);
            show(u"sub-1"_s, {width, 760});
            ASSERT_TRUE(page->editor());
            JsonTreeModel* model = page->editor()->controller()->model();
            model->toggle(model->rowOf({std::string("config"), std::string("outbounds"), std::size_t(0)}));
            page->editor()->searchField()->setText(u"tls"_s);
            // Lets the work the search has put off on the fake clock run before the picture is
            // taken.
            clock.advance(700ms);
            testsupport::readyForPicture(frame.get());
            const QString tone = dark ? u"dark"_s : u"light"_s;
            const QString size = width < 600 ? u"narrow"_s : u"wide"_s;
            saveDetails(frame.get(), u"profile-details-%1-%2"_s.arg(tone, size));
            page->editor()->controller()->setView(EditorView::text);
            // The extra line after the document makes the text invalid, which brings up the state
            // the second picture is meant to show.
            page->editor()->textView()->appendPlainText(u"{ not json"_s);
            clock.advance(500ms);
            testsupport::readyForPicture(frame.get());
            saveDetails(frame.get(), u"profile-details-text-invalid-%1-%2"_s.arg(tone, size));
            // The page's state holder goes with it, on the clock's next turn.
            frame.reset();
            clock.advance(1ms);
            // The next pass opens the same id, so the old holder has to be gone or its invalid
            // text could carry over into the new page.
            ASSERT_FALSE(container->exists(profileDetailsNotifierProvider(u"sub-1"_s)));
        }
    }
}
