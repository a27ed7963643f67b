// What a new user does from the window, on the stand-in core from an empty home folder: a subscription served on
// 127.0.0.1 is added from the add-profile sheet by its link, a configuration file is added from the same sheet, both
// show on the profiles page, the file's profile is selected, the subscription is updated, shared (its link as a QR
// code, its configuration built by the core) and deleted.

#include "async/detached.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "fake_http_server.h"
#include "features/common/widget/qr_code_dialog.h"
#include "features/profile/add/add_profile_modal.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/profile_notifier.h"
#include "features/profile/notifier/profiles_notifier.h"
#include "features/profile/overview/profiles_model.h"
#include "features/profile/overview/profiles_page.h"
#include "private_home.h"
#include "finish_task.h"
#include "standin_app_run.h"
#include "task_probe.h"
#include "wait.h"

#include <QDialog>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::waitUntil;

namespace {

const QByteArray kSubscription = "vless://0b1c2d3e-0000-4000-8000-000000000001@fast.example.com:443?type=tcp#Fast\n"
                                 "trojan://secret@slow.example.com:443#Slow\n";
constexpr int kCoreWaitMs = 60000;

template <typename T> T finish(QCoro::Task<T> task, int timeoutMs = kCoreWaitMs) {
    return testsupport::finish(std::move(task), timeoutMs);
}

class ProfilesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        run = std::make_unique<testsupport::StandinAppRun>(qEnvironmentVariable("QUILLMARSH_BIN_DIR"), 0);
        finish(run->start());
        window = std::make_unique<QWidget>();
        window->resize(868, 668);
        host = new DialogHost(container(), appDialogViews(container()), window.get());
        window->show();
    }
    void TearDown() override {
        window.reset();
        if (run)
            finish(run->stop());
    }
    platform::ProviderContainer& container() { return run->container(); }
    AddProfileModal* openSheet(std::optional<QString> url = std::nullopt) {
        platform::startDetached(container().notifier(bottomSheetsNotifierProvider).showAddProfile(url));
        AddProfileModal* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            const auto open = host->openViews();
            sheet = open.isEmpty() ? nullptr : qobject_cast<AddProfileModal*>(open.last());
            return sheet != nullptr;
        }));
        return sheet;
    }
    bool sheetClosed() { return host->openViews().isEmpty(); }

    testsupport::PrivateHome home;
    testsupport::FakeHttpServer server{[](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.headers = {{"content-type", "text/plain"},
                            {"subscription-userinfo", "upload=1073741824; download=3221225472; total=53687091200; "
                                                      "expire=4102444800"}};
        response.body = kSubscription;
        return response;
    }};
    std::unique_ptr<testsupport::StandinAppRun> run;
    std::unique_ptr<QWidget> window;
    DialogHost* host = nullptr;
};

TEST_F(ProfilesEndToEnd, AddListSelectUpdateShareAndDelete) {
    auto* page = new ProfilesPage(container(), window.get());
    page->resize(window->size());
    page->show();

    // By link: the sheet adds it 200 ms after it opens and closes itself once it is stored.
    openSheet(server.url(u"/sub?name=Provider"_s));
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 1; }, kCoreWaitMs));
    ASSERT_TRUE(waitUntil([&] { return sheetClosed(); }));
    const ProfileEntity subscription = page->model()->at(0);
    ASSERT_TRUE(subscription.isRemote());
    EXPECT_EQ(subscription.name(), u"Provider"_s);
    EXPECT_TRUE(subscription.active());
    ASSERT_TRUE(subscription.remote()->subInfo);
    EXPECT_EQ(subscription.remote()->subInfo->total, 53687091200LL);

    // By file: share links in a text file.
    const QString file = home.path() + u"/office.txt"_s;
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("trojan://secret@office.example.com:443#Office\n");
    }
    AddProfileModal* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->addFile(file);
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 2; }, kCoreWaitMs));
    ASSERT_TRUE(waitUntil([&] { return sheetClosed(); }));

    // Select the file's profile from its tile.
    const int localRow = page->model()->at(0).isRemote() ? 1 : 0;
    const QString localId = page->model()->at(localRow).id();
    page->select(localRow);
    ASSERT_TRUE(waitUntil([&] {
        const auto state = container().read(activeProfileProvider);
        const auto* active = state.valueOrNull();
        return active && *active && (*active)->id() == localId;
    }, kCoreWaitMs));

    // Update the subscription: downloaded again.
    const int before = server.requestCount();
    auto& updater = container().notifier(updateProfileNotifierProvider(subscription.id()));
    finish(updater.updateProfile(*subscription.remote()));
    EXPECT_GT(server.requestCount(), before);
    EXPECT_FALSE(container().read(updateProfileNotifierProvider(subscription.id())).hasError());

    // Share: the link's QR code, and the configuration the core builds.
    QPointer<ProfilesNotifier> profiles = &container().notifier(profilesNotifierProvider);
    platform::startDetached(container().notifier(dialogNotifierProvider).showShareProfile(
        LinkParser::generateSubShareLink(subscription.remote()->url, subscription.name()),
        [profiles, subscription]() -> QCoro::Task<QString> { co_return co_await profiles->generateConfig(subscription); },
        subscription.name()));
    ShareProfileDialog* share = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const auto open = host->openViews();
        share = open.isEmpty() ? nullptr : qobject_cast<ShareProfileDialog*>(open.last());
        return share && share->load() != ShareProfileDialog::Load::loading;
    }, kCoreWaitMs));
    EXPECT_EQ(share->load(), ShareProfileDialog::Load::loaded);
    EXPECT_TRUE(share->config().contains(u"outbounds"_s));
    ASSERT_NE(share->findChild<QrCodeView*>(u"linkQr"_s), nullptr);
    EXPECT_TRUE(share->findChild<QrCodeView*>(u"linkQr"_s)->hasCode());
    share->reject();

    // Delete it: one profile stays.
    finish(profiles->deleteProfile(subscription));
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 1; }));
    EXPECT_EQ(page->model()->at(0).id(), localId);
}

} // namespace
