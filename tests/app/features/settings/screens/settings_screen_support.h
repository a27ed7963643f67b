#pragma once

// What the settings screen tests share: the container's base overrides, an offscreen window that holds pages in
// a column over the real dialog views, and the steps a test takes in an open dialog.

#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/utils/clock_provider.h"
#include "screenshots.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace settingstest {

using namespace Qt::StringLiterals;

// Preferences in `store`, every folder in `folder`, the test's clock and the English texts, then `more`.
inline std::vector<platform::Override> baseOverrides(std::shared_ptr<KeyValueStore> store, const QString& folder,
                                                     platform::Clock& clock,
                                                     std::vector<platform::Override> more = {}) {
    std::vector<platform::Override> overrides{
        platform::overrideWithValue(sharedPreferencesProvider,
                                    platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(std::move(store))),
        platform::overrideWithValue(platformFoldersProvider, PlatformFolders{folder, folder, folder}),
        platform::overrideWithValue(clockProvider, &clock),
        platform::overrideWith(translationsProvider, [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
            auto building = AppLocale(AppLocale::en).build();
            co_return co_await building;
        }),
    };
    for (auto& override : more)
        overrides.push_back(std::move(override));
    return overrides;
}

inline void settle(int rounds = 5) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

// An offscreen window of the given height; pages added to it fill its width, dialogs open over it.
class ScreenWindow {
public:
    ScreenWindow(platform::ProviderContainer& container, int height) : height_(height) {
        window_->resize(720, height);
        window_->setLayout(new QVBoxLayout);
        window_->layout()->setContentsMargins(0, 0, 0, 0);
        window_->show();
        host_ = new DialogHost(container, appDialogViews(container), window_.get());
        settle();
    }

    QWidget* get() const { return window_.get(); }
    DialogHost* host() const { return host_; }
    void add(QWidget* page) { window_->layout()->addWidget(page); }
    // The dialog view opened last, if any is open.
    QDialog* shown() const {
        const auto views = host_->openViews();
        return views.isEmpty() ? nullptr : views.last();
    }
    // Pictures light and dark, wide and narrow, named <name>_<light|dark>_<wide|narrow>.
    void pictures(const QString& name, int settleRounds = 5) {
        for (const bool dark : {false, true}) {
            testsupport::applyTestTheme(dark);
            for (const int width : {720, 420}) {
                window_->resize(width, height_);
                settle(settleRounds);
                testsupport::saveScreenshot(window_.get(), name + (dark ? u"_dark"_s : u"_light"_s) +
                                                               (width < 600 ? u"_narrow"_s : u"_wide"_s));
            }
        }
        testsupport::applyTestTheme(false);
        window_->resize(720, height_);
    }

private:
    int height_;
    std::unique_ptr<QWidget> window_ = std::make_unique<QWidget>();
    DialogHost* host_ = nullptr;
};

// Types text into the input dialog's field and presses OK.
inline void typeAndSubmit(QDialog* dialog, const QString& text) {
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("field"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(ok, nullptr);
    field->setText(text);
    ok->click();
}

// Picks the choice dialog's option at index.
inline void pick(QDialog* dialog, int index) {
    ASSERT_NE(dialog, nullptr);
    auto* option = dialog->findChild<QRadioButton*>(QStringLiteral("option%1").arg(index));
    ASSERT_NE(option, nullptr);
    option->click();
}

} // namespace settingstest
