/*
 * Shows a newer release with its changelog and drives the updater from its buttons. The
 * constructor builds the widgets once and then subscribes to the updater; from there showState()
 * decides which buttons, text and progress are visible. The buttons don't change that view
 * themselves: they call the updater or the notifier, and a new updater state comes back through
 * the subscription. Work started by a click runs detached and may outlast the dialog. The
 * container is kept by reference and must outlive both the dialog and that work.
 */
#include "features/app_update/widget/new_version_dialog.h"

#include "async/detached.h"
#include "core/model/error_presenter.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/uri_utils.h"
#include "features/app_update/data/app_updater.h"
#include "features/app_update/notifier/app_update_notifier.h"
#include "gen/translations.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>

using namespace app_updater_state;

QString changelogWithoutImages(const QString& markdown) {
    // ![alt](target) and reference images ![alt][id]; raw HTML is not rendered at all (see below).
    static const QRegularExpression images(QStringLiteral(R"(!\[[^\]]*\](?:\([^)]*\)|\[[^\]]*\]))"));
    // Links stay, since the pattern needs the leading "!": in "![logo](a.png) [docs](b)" only the
    // first part is removed.
    QString text = markdown;
    return text.remove(images);
}

// The argument is moved into args_, so the body must read args_ and not args.
NewVersionDialog::NewVersionDialog(NewVersionDialogArgs args, platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , container_(container)
    , args_(std::move(args)) {
    setObjectName(QStringLiteral("newVersionDialog"));
    const auto texts = dialog_support::textsOf(container);
    const auto& t = texts->dialogs().newVersion();
    DialogFrame frame(this, t.title(), Glyph::systemUpdate);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(DialogFrame::bodyText(t.msg()));
    auto* current = DialogFrame::bodyText(t.currentVersion() + u' ' + args_.currentVersion, true);
    current->setObjectName(QStringLiteral("currentVersion"));
    column->addWidget(current);
    auto* next = DialogFrame::bodyText(t.newVersion() + u' ' + args_.newVersion.presentVersion(), true);
    next->setObjectName(QStringLiteral("newVersion"));
    column->addWidget(next);
    if (args_.newVersion.changelog) {
        auto* heading = new QLabel(t.changelog());
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        column->addWidget(heading);
        auto* notes = new QTextBrowser;
        notes->setObjectName(QStringLiteral("changelog"));
        // The browser follows no link by itself; a click only raises anchorClicked, handled below.
        notes->setOpenLinks(false);
        notes->setFrameShape(QFrame::NoFrame);
        // Release notes are outside text: no HTML, no pictures, links opened only through the URL opener.
        notes->document()->setMarkdown(changelogWithoutImages(*args_.newVersion.changelog),
                                       QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                       QTextDocument::MarkdownNoHTML));
        notes->setMaximumHeight(280);
        // Short notes take just the height they need and long ones scroll: a document 100 high
        // gives 108, one 500 high gives 280.
        notes->setMinimumHeight(std::min(280, int(notes->document()->size().height()) + 8));
        connect(notes, &QTextBrowser::anchorClicked, this, [&container](const QUrl& link) {
            if (!link.isEmpty())
                platform::startDetached(UriUtils::tryLaunch(container.read(platform::urlLauncherProvider), link));
        });
        column->addWidget(notes);
    }
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    column->addWidget(progress_);
    stateLine_ = new QLabel;
    stateLine_->setObjectName(QStringLiteral("stateLine"));
    stateLine_->setWordWrap(true);
    stateLine_->setTextFormat(Qt::PlainText);
    column->addWidget(stateLine_);
    frame.addBody(body, false, 280, 560);

    // The six buttons are created whatever the state is; showState() hides the ones that don't
    // apply.
    ignore_ = frame.addButton(texts->common().ignore(), material::Kind::text, QStringLiteral("ignore"));
    later_ = frame.addButton(texts->common().later(), material::Kind::text, QStringLiteral("later"));
    openPage_ = frame.addButton(t.openPage(), material::Kind::text, QStringLiteral("openPage"));
    cancel_ = frame.addButton(texts->common().cancel(), material::Kind::text, QStringLiteral("cancel"));
    tryAgain_ = frame.addButton(t.tryAgain(), material::Kind::filled, QStringLiteral("tryAgain"));
    updateNow_ = frame.addButton(t.updateNow(), material::Kind::filled, QStringLiteral("updateNow"));
    connect(later_, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, std::any()); });
    connect(updateNow_, &QPushButton::clicked, this, [this] { update(); });
    connect(tryAgain_, &QPushButton::clicked, this, [this] { update(); });
    connect(openPage_, &QPushButton::clicked, this, [this] { openReleasePage(); });
    connect(cancel_, &QPushButton::clicked, this, [&container] { container.notifier(appUpdaterProvider).cancel(); });
    connect(ignore_, &QPushButton::clicked, this, [this, &container] {
        QPointer self(this);
        // The lambda captures nothing and takes its data as parameters, which are kept in the
        // coroutine's frame. Captures would be gone once the temporary lambda is destroyed, while
        // the coroutine may still be suspended.
        platform::startDetached([](platform::ProviderContainer& c, RemoteVersionEntity release,
                                   QPointer<NewVersionDialog> dialog) -> QCoro::Task<void> {
            auto ignored = c.notifier(appUpdateNotifierProvider).ignoreRelease(std::move(release));
            co_await ignored;
            // The dialog closes only after the ignored version is stored, and it may already be
            // gone by then.
            if (dialog)
                dialog_result::closeWith(dialog, std::any());
        }(container, args_.newVersion, self));
    });

    // This comes last, because fireImmediately runs showState() at once, and that uses the widgets
    // created above. The callback uses this, so the subscription is held as a member and shares
    // the dialog's lifetime.
    subscriptions_.push_back(container.listen(
        appUpdaterProvider, [this](const AppUpdaterState& state) { showState(state); }, {.fireImmediately = true}));
}

// QDialog routes both Escape and the window's close button here, so ignoring the call keeps the
// dialog open while busy_ is set.
void NewVersionDialog::reject() {
    if (!busy_)
        QDialog::reject();
}

void NewVersionDialog::showState(const AppUpdaterState& state) {
    const auto texts = dialog_support::textsOf(container_);
    const auto& t = texts->dialogs().newVersion();
    // Renewed for each state, since reject() relies on it: after a failed download the dialog can
    // be closed again.
    busy_ = std::holds_alternative<Downloading>(state) || std::holds_alternative<Installing>(state);
    const bool idle = std::holds_alternative<Idle>(state);
    const bool failed = std::holds_alternative<Failed>(state);
    const bool permission = std::holds_alternative<NeedsPermission>(state);
    // Idle shows updateNow, later and, if allowed, ignore; Downloading shows cancel alone;
    // Installing shows no button; NeedsPermission shows later and tryAgain; Failed shows openPage
    // and tryAgain, and Escape still closes the dialog.
    ignore_->setVisible(idle && args_.canIgnore);
    later_->setVisible(idle || permission);
    updateNow_->setVisible(idle);
    updateNow_->setDefault(idle);
    cancel_->setVisible(std::holds_alternative<Downloading>(state));
    openPage_->setVisible(failed);
    tryAgain_->setVisible(failed || permission);
    tryAgain_->setDefault(failed || permission);

    // The colour is set again for each state, so the error colour of a failure does not stay after
    // a retry.
    QPalette palette = stateLine_->palette();
    palette.setColor(QPalette::WindowText, failed ? currentScheme(this->palette()).error
                                                  : this->palette().color(QPalette::WindowText));
    stateLine_->setPalette(palette);
    progress_->setVisible(false);
    if (const auto* downloading = std::get_if<Downloading>(&state)) {
        progress_->setVisible(true);
        if (downloading->progress) {
            // The progress is a fraction, shown as whole percent: 0.427 gives 43.
            const int percent = int(std::lround(*downloading->progress * 100));
            // Needed each time, because the branch below may have left the bar indeterminate.
            progress_->setRange(0, 100);
            progress_->setValue(percent);
            stateLine_->setText(t.downloading() + u' ' + QString::number(percent) + u'%');
        } else {
            progress_->setRange(0, 0); // indeterminate
            stateLine_->setText(t.downloading());
        }
    } else if (std::holds_alternative<Installing>(state)) {
        stateLine_->setText(t.installing());
    } else if (permission) {
        stateLine_->setText(t.allowInstall());
    } else if (const auto* failure = std::get_if<Failed>(&state)) {
        stateLine_->setText(t.failed() + u'\n' + ErrorPresenter(*texts).presentShortError(failure->error));
    } else {
        stateLine_->clear();
    }
    stateLine_->setVisible(!idle);
}

// Serves both updateNow_ and tryAgain_. When the updater answers false, the release page is opened
// in its place, but only if the dialog still exists.
void NewVersionDialog::update() {
    QPointer self(this);
    platform::startDetached([](platform::ProviderContainer& c, RemoteVersionEntity release,
                               QPointer<NewVersionDialog> dialog) -> QCoro::Task<void> {
        auto running = c.notifier(appUpdaterProvider).update(release);
        const bool taken = co_await running;
        if (!taken && dialog)
            dialog->openReleasePage();
    }(container_, args_.newVersion, self));
}

void NewVersionDialog::openReleasePage() {
    platform::startDetached(
        UriUtils::tryLaunch(container_.read(platform::urlLauncherProvider), QUrl(args_.newVersion.url)));
}
