/*
 * Offers the ways to take logs out of the client in one sheet, and a second sheet that filters,
 * counts, copies or exports the in-memory log. An entry of the first closes the sheet and then
 * opens the next sheet, dialog or save step from the event loop. The second takes its starting
 * filters from the logs page and from then on passes each change through rebuild(), which also
 * gathers the lines that its buttons hand over.
 */
#include "features/log/widget/logs_share_modals.h"

#include "async/detached.h"
#include "core/logger/log_ring_provider.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "features/common/widget/pref_tile.h"
#include "features/log/data/log_export.h"
#include "features/log/notifier/logs_overview_notifier.h"
#include "features/log/widget/log_filter_bar.h"
#include "gen/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The order of the calls below is the order on screen. The in-memory log and the diagnostics are
// offered in any case, and a file only when its path is present.
LogsShareModal::LogsShareModal(platform::ProviderContainer& container, const LogsShareModalArgs& files, QWidget* parent)
    : QDialog(parent)
    , container_(container) {
    setObjectName(u"logsShareModal"_s);
    const auto t = dialog_support::textsOf(container);
    const auto& logs = t->pages().logs();
    setWindowTitle(t->common().share());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(0);
    // Sheets open and close on the event loop after this one: the next sheet or dialog opens once this one is gone.
    const auto thenClose = [this](std::function<void()> next) {
        // The timer is given no context object, so `next` still runs if the sheet is destroyed in
        // between. For that reason `next` must not capture `this` or anything owned by the sheet.
        return [this, next = std::move(next)] {
            accept();
            QTimer::singleShot(0, next);
        };
    };
    // The follow-up actions hold the container by pointer instead of reaching it through the
    // sheet, so the container has to outlive them.
    platform::ProviderContainer* owner = &container;
    addEntry(u"recentLogs"_s, Glyph::article, logs.recentLogs(), logs.recentLogsMsg(), thenClose([owner] {
                 platform::startDetached(owner->notifier(bottomSheetsNotifierProvider).showLogsRecent());
             }));
    // Adds nothing for an absent path: with only coreLog set, the sheet lists the recent log, the
    // core log and the diagnostics. The path is copied into the action because `files` is a
    // reference that need not outlive the constructor.
    const auto offerFile = [&](const QString& name, Glyph glyph, const QString& title, const QString& subtitle,
                               const std::optional<QString>& path) {
        if (path)
            addEntry(name, glyph, title, subtitle,
                     thenClose([owner, file = *path] { platform::startDetached(saveFileAs(*owner, file)); }));
    };
    offerFile(u"errorLog"_s, Glyph::errorOutline, logs.errorLog(), logs.errorLogMsg(), files.appLog);
    offerFile(u"coreLog"_s, Glyph::description, logs.coreLog(), logs.coreLogMsg(), files.coreLog);
    offerFile(u"coreCrash"_s, Glyph::bugReport, logs.coreCrash(), logs.coreCrashMsg(), files.coreCrash);
    addEntry(u"diagnostics"_s, Glyph::supportAgent, logs.diagnostics(), logs.diagnosticsMsg(), thenClose([owner] {
                 platform::startDetached(owner->notifier(dialogNotifierProvider).showReportProblem());
             }));
    // A sheet taller than its entries keeps them together at the top.
    layout->addStretch(1);
}

// Appends to the layout, so that layout must already be set and the final stretch must come after
// the last entry. The connection keeps the action for as long as the tile exists.
void LogsShareModal::addEntry(const QString& name, Glyph glyph, const QString& title, const QString& subtitle,
                              std::function<void()> action) {
    auto* tile = new PrefTile(glyph, title, this);
    tile->setSubtitle(subtitle);
    tile->setObjectName(name);
    connect(tile, &PrefTile::clicked, this, std::move(action));
    layout()->addWidget(tile);
}

// Fills the filter members before the widgets are built and calls rebuild() last, since that uses
// both the filter bar and the count label.
LogsRecentModal::LogsRecentModal(platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , container_(container) {
    setObjectName(u"logsRecentModal"_s);
    const auto t = dialog_support::textsOf(container);
    const auto& logs = t->pages().logs();
    setWindowTitle(logs.recentLogs());
    // The page's filters, once: changes here stay in this sheet.
    const LogsOverviewState page = container.read(logsOverviewNotifierProvider);
    category_ = page.category;
    minLevel_ = page.minLevel;
    // The bar below is created without a search field, so the page's search text stays in force
    // for the whole life of this sheet and still narrows the result.
    text_ = page.text;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(dialog_support::titleLabel(logs.recentLogs(), this));
    filters_ = new LogFilterBar(container, {}, this);
    // The sheet's layout already has margins of its own; the bar's would indent the chips further
    // than the title and the buttons.
    filters_->layout()->setContentsMargins(0, 0, 0, 0);
    filters_->setCategory(category_);
    filters_->setMinLevel(minLevel_);
    connect(filters_, &LogFilterBar::categoryChosen, this, [this](std::optional<LogCategory> category) {
        category_ = category;
        rebuild();
    });
    connect(filters_, &LogFilterBar::levelChosen, this, [this](const LoggingLevel& level) {
        minLevel_ = level;
        rebuild();
    });
    layout->addWidget(filters_);
    count_ = new QLabel(this);
    count_->setObjectName(u"linesMatch"_s);
    layout->addWidget(count_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* copy = material::button(t->common().addToClipboard(), material::Kind::filled, Glyph::contentCopy, this);
    copy->setObjectName(u"copyLines"_s);
    auto* exportFile = material::button(logs.exportToFile(), material::Kind::outlined, this);
    exportFile->setObjectName(u"exportLines"_s);
    buttons->addWidget(copy);
    buttons->addWidget(exportFile);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    platform::ProviderContainer* owner = &container;
    connect(copy, &QPushButton::clicked, this, [this, owner] {
        // The lines are copied and the container is captured separately, so nothing after accept()
        // reads a member of the sheet. The copying task can then outlast it.
        const QList<LogRecord> lines = copy_;
        accept();
        platform::startDetached(copyLogLines(*owner, lines));
    });
    connect(exportFile, &QPushButton::clicked, this, [this, owner] {
        // As with copying, the export works on its own list and does not depend on the sheet
        // staying open.
        const QList<LogRecord> lines = copy_;
        accept();
        platform::startDetached(exportLogLines(*owner, lines));
    });
    rebuild();
}

// Takes a new view of the ring on each call and sets the count from it. The buttons use this same
// list, so they deliver exactly the number of lines shown, and records that arrive later wait for
// the next filter change.
void LogsRecentModal::rebuild() {
    copy_ = container_.read(logRingProvider)->view(category_, minLevel_, text_);
    filters_->setCategory(category_);
    filters_->setMinLevel(minLevel_);
    count_->setText(dialog_support::textsOf(container_)->pages().logs().linesMatch(static_cast<int>(copy_.size())));
}
