#pragma once

#include "async/error.h"
#include "core/db/widget/db_error_prompt.h"
#include "core/localization/app_locale.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class Translations;

// The stand-alone screen of the wipe prompt, shown before the application's own root exists: the prompt page in
// the theme of the desktop's appearance (light or dark, read once as the root does), in the given language.
class DbWipeScreen final : public QWidget {
    Q_OBJECT
public:
    DbWipeScreen(AppLocale locale, const Translations& texts, const platform::Error& error,
                 std::function<void()> onWipe, DbErrorPrompt::LinkOpener openLink = {}, QWidget* parent = nullptr);

    DbErrorPrompt* prompt() const { return prompt_; }

private:
    DbErrorPrompt* prompt_;
};

// Shows the wipe prompt in place of everything `root` shows (a widget with a QStackedLayout) and completes when the
// user confirmed the wipe, never otherwise. The prompt stays until start-up replaces it.
QCoro::Task<void> askWipeDb(QWidget* root, AppLocale locale, std::shared_ptr<const Translations> texts,
                            platform::Error error, DbErrorPrompt::LinkOpener openLink = {});
