// The free-profile list on the stand-in core from an empty home folder: the core serves the list (the stand-in's
// sample), the region setting filters it, and an entry's link, once its consent is given, becomes the active
// profile with the entry's override.

#include "core/router/dialog/widgets/dialog_host.h"
#include "fake_http_server.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/free_profiles_notifier.h"
#include "features/settings/data/config_options.h"
#include "private_home.h"
#include "standin_app_run.h"
#include "task_probe.h"
#include "top_dialog.h"
#include "wait.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::waitUntil;

namespace {

// An upper bound for steps that depend on the core. The waits end as soon as their condition
// holds; those for dialogs alone use the default time.
constexpr int kCoreWaitMs = 60000;

// Turns a task into a blocking call: a time-out throws, an exception of the task is thrown again
// here, and otherwise its value is moved out.
template <typename T> T finish(QCoro::Task<T> task) {
    const auto probe = testsupport::probe(std::move(task));
    if (!waitUntil([&] { return probe->done; }, kCoreWaitMs))
        throw std::runtime_error("the task did not end in time");
    if (probe->exception)
        std::rethrow_exception(probe->exception);
    if constexpr (!std::is_void_v<T>)
        return std::move(*probe->value);
}

TEST(FreeProfilesEndToEnd, theStandinServesTheListAndAnEntryBecomesTheActiveProfile) {
    testsupport::PrivateHome home;
    testsupport::StandinAppRun run(qEnvironmentVariable("QUILLMARSH_BIN_DIR"), 0);
    finish(run.start());
    platform::ProviderContainer& container = run.container();
    auto window = std::make_unique<QWidget>();
    window->resize(868, 668);
    // The window is the parent and deletes the host, so the host is not deleted by hand.
    auto* host = new DialogHost(container, appDialogViews(container), window.get());
    window->show();

    // The region is set before the list is followed, so the first settled list is already filtered
    // for it.
    finish(container.notifier(ConfigOptions::region).update(Region::ir));
    const auto watch = container.listen(freeProfilesFilteredByRegionProvider, [](const auto&) {});
    ASSERT_TRUE(
        waitUntil([&] { return !container.read(freeProfilesFilteredByRegionProvider).isLoading(); }, kCoreWaitMs));
    const auto shown = container.read(freeProfilesFilteredByRegionProvider);
    ASSERT_TRUE(shown.valueOrNull());
    ASSERT_EQ(shown.valueOrNull()->size(), 3);
    const FreeProfile chosen = shown.valueOrNull()->at(1);
    EXPECT_EQ(chosen.title.en, u"Persian Gulf Mirror"_s);

    // The task stays open until the consent is answered, so it is probed rather than finished:
    // finish would block before the click below and run into its time-out.
    const auto adding = testsupport::probe(addFreeProfile(container, chosen));
    ASSERT_TRUE(waitUntil([&] {
        auto* top = testsupport::topDialog(host);
        return top && top->objectName() == u"freeProfileConsentDialog"_s;
    }));
    testsupport::clickInTopDialog(host, "continue", false);
    ASSERT_TRUE(waitUntil([&] { return adding->done; }, kCoreWaitMs));

    const auto active = container.listen(activeProfileProvider, [](const auto&) {});
    ASSERT_TRUE(waitUntil(
        [&] {
            // The copy keeps the value alive while its pointer is used. A settled value without an
            // active profile is also possible, so both layers are checked.
            const auto now = container.read(activeProfileProvider);
            return now.valueOrNull() && now.valueOrNull()->has_value();
        },
        kCoreWaitMs));
    const ProfileEntity profile = **container.read(activeProfileProvider).valueOrNull();
    EXPECT_EQ(profile.name(), u"Persian Gulf Mirror"_s);
    ASSERT_TRUE(profile.isRemote());
    EXPECT_EQ(profile.remote()->url, chosen.sublink);
    ASSERT_TRUE(profile.userOverride());
    EXPECT_EQ(profile.userOverride()->extraSecurity, u"warp"_s);
    EXPECT_EQ(profile.userOverride()->enableFragment, true);
    EXPECT_EQ(profile.userOverride()->updateInterval, 12);

    // The host refers to the run's container, so the window goes before the run is stopped.
    window.reset();
    finish(run.stop());
}

} // namespace
