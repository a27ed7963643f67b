/*
 * Stands in for the connection and the diagnostics that the report dialog depends on, and supplies
 * English texts. Tests put these in through provider overrides and then steer them: a preparation
 * stays pending until the test fills in its result or sets its failure flag. The connection keeps
 * its settings in static members, while the report services are an object the test holds.
 */
#pragma once

#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/crash_report/data/report_services.h"
#include "plugins/url_launcher.h"
#include "recording_launcher.h"
#include "update_fixture.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>

namespace reports_test {

// The connection as the dialog sees it; Connect is counted.
class FakeConnection : public ConnectionNotifier {
public:
    // Static because the provider builds the notifier itself and the test has no instance to set.
    // The values carry over from test to test, so a fixture must reset them.
    static inline bool connected = false;
    static inline int toggles = 0;
    QCoro::Task<ConnectionStatus> build(platform::Ref) override {
        co_return connected ? ConnectionStatus(Connected{}) : ConnectionStatus(Disconnected{});
    }
    QCoro::Task<void> toggleConnection() override {
        // Only counted: the connection status stays as build() gave it.
        ++toggles;
        co_return;
    }
};

// The diagnostics as the dialog sees them: each preparation waits until the test settles it.
class FakeReportServices : public ReportServices {
public:
    // The shared pointers let the copy in the list and the waiting coroutine see the same values,
    // even after the list has grown or been cleared.
    struct Pending {
        bool unencrypted;
        QString description;
        std::function<void()> onScrubbed;
        std::shared_ptr<std::optional<PreparedReport>> result = std::make_shared<std::optional<PreparedReport>>();
        std::shared_ptr<bool> fail = std::make_shared<bool>(false);
        // Set when the preparation has handed its outcome to the dialog.
        std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    };
    QCoro::Task<PreparedReport> prepare(QString description, bool unencrypted, std::function<void()> onScrubbed) override {
        Pending pending{unencrypted, description, std::move(onScrubbed)};
        auto result = pending.result;
        auto fail = pending.fail;
        auto ended = pending.ended;
        preparations.push_back(pending);
        // Polls in real time, every 5 ms, so a fake clock does not move it; the event loop has to
        // run for a settled result to be noticed.
        while (!*result && !*fail) {
            auto sleeping = QCoro::sleepFor(std::chrono::milliseconds(5));
            co_await sleeping;
        }
        *ended = true;
        // When both are set, the failure wins over the result.
        if (*fail)
            throw std::runtime_error("the core did not answer");
        co_return **result;
    }
    QCoro::Task<bool> saveAs(QString file) override {
        // No file is written: the path is recorded and the answer is whatever the test chose.
        saved << file;
        co_return saveAnswer;
    }
    std::optional<std::pair<QString, std::optional<CrashExcerpt>>> offeredCrash() override { return crash; }

    std::vector<Pending> preparations;
    QStringList saved;
    bool saveAnswer = true;
    std::optional<std::pair<QString, std::optional<CrashExcerpt>>> crash;
};

// Builds the English texts directly, so the expected strings do not depend on a stored or system
// language.
inline platform::Override englishTexts() {
    return platform::overrideWith(translationsProvider, [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
        auto building = AppLocale(AppLocale::en).build();
        co_return co_await building;
    });
}

} // namespace reports_test
