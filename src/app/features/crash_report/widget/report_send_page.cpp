// The send page of the report dialog: the report card, the destination picker and the hand-over steps.
#include "features/crash_report/widget/crash_report_dialog.h"

#include "async/detached.h"
#include "core/app_info/app_info_provider.h"
#include "core/localization/locale_preferences.h"
#include "core/theme/widget/current_scheme.h"
#include "core/utils/uri_utils.h"
#include "core/widget/progress_ring.h"
#include "features/app_update/data/app_updater.h"
#include "features/crash_report/data/report_destinations.h"
#include "features/crash_report/data/report_links.h"
#include "features/crash_report/data/telegram_report_link.h"
#include "features/crash_report/widget/report_blocks.h"
#include "features/crash_report/widget/report_style.h"
#include "gen/translations.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSysInfo>
#include <QVBoxLayout>

using report_flow::ReportState;

namespace {

constexpr Glyph mailGlyph = Glyph(0xe158);
constexpr Glyph attachGlyph = Glyph(0xe226);
constexpr Glyph saveAltGlyph = Glyph(0xe171);

// Keeps a handle or an address readable inside right-to-left text.
QString isolated(const QString& text) {
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the @ of a handle stays at its
    // left end inside a right-to-left sentence. Both marks become part of the string, so the
    // result is for display and not for building links.
    return QChar(0x2066) + text + QChar(0x2069);
}

} // namespace

// Builds the widgets once and keeps pointers to those that change; refreshSend() and
// refreshSteps() dereference them unchecked, so the page has to be built before either runs. Texts
// that depend on the report's state start empty and are filled there. The page is returned without
// a parent, so the caller has to give it one.
QWidget* ReportDialog::sendPage() {
    const auto& t = texts_->dialogs().crashReport();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("send"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 8, 0);
    column->setSpacing(14);

    // The second colour is the border; a default QColor is invalid, which TintedBox paints as no
    // border.
    auto* card = new report_style::TintedBox(
        [](const QWidget& w) {
            const auto scheme = currentScheme(w.palette());
            return std::pair{scheme.surfaceContainer, QColor()};
        },
        16);
    card->setObjectName(QStringLiteral("reportCard"));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 14, 16, 14);
    cardRow->setSpacing(12);
    // The mark and the spinner share this box without a layout, one over the other; refreshSend()
    // shows exactly one of them at a time.
    auto* markBox = new QWidget;
    markBox->setFixedSize(28, 28);
    cardMark_ = new QLabel(markBox);
    cardMark_->setFixedSize(28, 28);
    cardSpinner_ = new ProgressRing(24, 3, markBox);
    // Centres the ring in the box: (28 - 24) / 2 = 2.
    cardSpinner_->move(2, 2);
    cardRow->addWidget(markBox, 0, Qt::AlignTop);
    cardColumn_ = new QVBoxLayout;
    cardColumn_->setSpacing(6);
    cardText_ = report_style::label(QString(), 1.05, true);
    cardText_->setObjectName(QStringLiteral("cardText"));
    cardColumn_->addWidget(cardText_);
    // The chip comes back as a plain QWidget, so its inner label is handed out through the second
    // argument; refreshSend() writes the file name into it.
    cardChip_ = report_blocks::fileChip(QString(), &cardChipText_);
    cardColumn_->addWidget(cardChip_, 0, Qt::AlignLeading);
    // The labels are positional: state_.reached counts finished steps, so their order has to match
    // the order in which the preparation finishes them.
    checklist_ = new report_blocks::ScrubChecklist({t.scrubSecrets(), t.encryptingLogs()}, t.notEncrypted());
    cardColumn_->addWidget(checklist_);
    cardRow->addLayout(cardColumn_, 1);
    column->addWidget(card);

    auto* heading = report_style::label(t.chooseHow(), 1.05, true);
    column->addWidget(heading);
    // A choice is only recorded in state_.channel; refreshSteps() then marks the tile and rewrites
    // the steps from it, so the state stays the one source for what is shown.
    picker_ = new report_blocks::DestinationPicker(
        {{ReportChannel::telegram, Glyph::telegram, QStringLiteral("Telegram")},
         {ReportChannel::email, mailGlyph, t.email()},
         {ReportChannel::github, Glyph::code, QStringLiteral("GitHub")},
         {ReportChannel::local, Glyph::folder, t.localOnly()}},
        ReportChannel::telegram, t.recommended(), [this](ReportChannel channel) {
            state_.channel = channel;
            refreshSteps();
        });
    column->addWidget(picker_);

    privacyRow_ = new QWidget;
    auto* privacy = new QHBoxLayout(privacyRow_);
    privacy->setContentsMargins(0, 0, 0, 0);
    privacy->setSpacing(8);
    auto* lock = new QLabel;
    lock->setPixmap(AppIcons::icon(Glyph::lock, IconRole::onSurfaceVariant).pixmap(16, 16));
    privacy->addWidget(lock, 0, Qt::AlignTop);
    privacyHint_ = report_style::label(QString(), 0.9, false, true);
    privacyHint_->setObjectName(QStringLiteral("privacyHint"));
    privacy->addWidget(privacyHint_, 1);
    column->addWidget(privacyRow_);
    // The three tiles are reused for each destination: index 0 saves, 1 opens the destination, 2
    // tells how to attach the file. They stay empty until refreshSteps() sets them.
    for (int i = 0; i < 3; ++i) {
        steps_[i] = new report_blocks::StepTile(i + 1);
        steps_[i]->setObjectName(QStringLiteral("sendStep%1").arg(i + 1));
        column->addWidget(steps_[i]);
    }
    column->addStretch();
    return page;
}

// Maps state_ to one of three looks of the card: failed, ready, or else still preparing, with
// failure winning for the icon and the text. It ends in refreshSteps(), so one call is enough
// after the preparation state changes.
void ReportDialog::refreshSend() {
    const auto& t = texts_->dialogs().crashReport().steps();
    const auto scheme = currentScheme(palette());
    const bool failed = bool(state_.prepareError);
    const bool ready = state_.prepared.has_value();
    cardSpinner_->setVisible(!failed && !ready);
    cardMark_->setVisible(failed || ready);
    // The size is in logical pixels and the ratio makes the icon sharp: at a ratio of 2 the pixmap
    // has 56 x 56 device pixels.
    cardMark_->setPixmap(AppIcons::icon(failed ? Glyph::error : Glyph::checkCircle, failed ? scheme.error : scheme.primary)
                             .pixmap(QSize(28, 28), devicePixelRatioF()));
    cardText_->setText(failed ? t.prepareFailed() : ready ? t.ready() : t.preparing());
    // The normal colour comes from the dialog's palette, because the label's own palette may still
    // hold the error colour of an earlier failure.
    QPalette pal = cardText_->palette();
    pal.setColor(QPalette::WindowText, failed ? scheme.error : palette().color(QPalette::WindowText));
    cardText_->setPalette(pal);
    cardChip_->setVisible(ready);
    if (ready)
        cardChipText_->setText(QFileInfo(state_.prepared->file).fileName());
    checklist_->setVisible(!failed);
    // Until a report exists its encryption is unknown; true is passed then, which is also the
    // checklist's starting value.
    checklist_->setProgress(state_.reached, ready, ready ? state_.prepared->encrypted : true);
    refreshSteps();
}

// Rewrites the picker, the privacy row and the step tiles from state_ without changing it, so it
// can be called again at will. Which buttons are enabled or primary is decided by report_flow;
// here it is only turned into texts and actions.
void ReportDialog::refreshSteps() {
    const auto& t = texts_->dialogs().crashReport();
    const auto& s = t.steps();
    picker_->setSelected(state_.channel);
    picker_->layoutFor(window() ? window()->width() : width());
    const std::optional<QString> fileName =
        state_.prepared ? std::optional(QFileInfo(state_.prepared->file).fileName()) : std::nullopt;
    // GitHub leaves this empty, which hides the whole row, lock icon included.
    std::optional<QString> privacy;
    switch (state_.channel) {
    case ReportChannel::telegram:
        privacy = s.telegramPrivate();
        break;
    case ReportChannel::email:
        privacy = s.emailPrivate();
        break;
    case ReportChannel::local:
        privacy = t.localOnlyMsg();
        break;
    case ReportChannel::github:
        break;
    }
    privacyRow_->setVisible(privacy.has_value());
    privacyHint_->setText(privacy.value_or(QString()));

    // The actions outlive this call, so they hold a QPointer instead of a bare this; a click that
    // arrives after the dialog is gone does nothing.
    QPointer self(this);
    // Shared by the local and the hand-over steps. An empty function is what makes StepAction show
    // the button disabled. The outer lambda captures by reference and must not leave this call,
    // while the inner one copies self.
    const auto saveAction = [&](bool enabled, bool primary) {
        return report_blocks::StepAction{saveAltGlyph, texts_->common().save(), QStringLiteral("save"), primary,
                                         enabled ? std::function<void()>([self] {
                                             if (self)
                                                 self->save();
                                         })
                                                 : std::function<void()>()};
    };
    // Keeping the file locally needs one step, so the other two tiles are hidden and the method
    // returns early. The show() calls at its end bring them back when another destination is
    // picked.
    if (state_.channel == ReportChannel::local) {
        const auto local = report_flow::localStep(state_);
        std::vector<report_blocks::StepAction> actions{saveAction(local.saveEnabled, local.savePrimary)};
        if (local.offersUnencryptedCopy)
            actions.push_back({Glyph::noEncryption, s.saveUnencryptedCopy(), QStringLiteral("saveUnencrypted"), false,
                               [self] {
                                   if (self)
                                       self->saveUnencrypted();
                               }});
        steps_[0]->set(s.save(), s.saveDesktopMsg(), local.save, std::nullopt, actions);
        steps_[1]->hide();
        steps_[2]->hide();
        return;
    }
    const auto manual = report_flow::manualSteps(state_);
    steps_[0]->set(s.save(), s.saveDesktopMsg(), manual.save, std::nullopt,
                   {saveAction(manual.saveEnabled, manual.savePrimary)});
    QString openTitle, openSubtitle, openButton, attachTitle, attachSubtitle;
    Glyph openGlyph = Glyph::openInNew;
    switch (state_.channel) {
    case ReportChannel::telegram:
        openTitle = s.openBot();
        openSubtitle = isolated(u'@' + report_destinations::botHandle());
        openButton = s.openBotButton();
        openGlyph = Glyph::telegram;
        attachTitle = s.attachInChat();
        attachSubtitle = s.attachHow();
        break;
    case ReportChannel::email:
        openTitle = s.openMail();
        openSubtitle = s.openMailMsg(isolated(report_destinations::supportMail()));
        openButton = s.openMailButton();
        openGlyph = mailGlyph;
        attachTitle = s.attachSend();
        attachSubtitle = s.attachHow();
        break;
    // Of the picker's four destinations only GitHub gets here, as the local one has returned
    // above; openGlyph keeps its initial value.
    default:
        openTitle = s.openGithub();
        openSubtitle = s.openGithubMsg();
        openButton = s.openGithubButton();
        attachTitle = s.dropInIssue();
        attachSubtitle = s.dropInIssueHow();
        break;
    }
    // Copied so that the button opens the destination it was built for, whatever state_.channel
    // holds at the click.
    const ReportChannel channel = state_.channel;
    steps_[1]->set(openTitle, openSubtitle, manual.open, std::nullopt,
                   {{openGlyph, openButton, QStringLiteral("open"), manual.openPrimary,
                     manual.openEnabled ? std::function<void()>([self, channel] {
                         if (self)
                             self->openChannel(channel);
                     })
                                        : std::function<void()>()}});
    // The last step has no button; its file chip appears once the report is prepared.
    steps_[2]->set(attachTitle, attachSubtitle, manual.attach, fileName, {});
    steps_[1]->show();
    steps_[2]->show();
    Q_UNUSED(attachGlyph);
}

void ReportDialog::save() {
    if (!state_.prepared)
        return;
    QPointer self(this);
    // The lambda captures nothing and takes what it needs as parameters: a coroutine copies its
    // parameters into its frame, but captures would stay in the temporary lambda and dangle after
    // the first suspension.
    platform::startDetached([](QPointer<ReportDialog> dialog, std::shared_ptr<ReportServices> services,
                               QString file) -> QCoro::Task<void> {
        if (!services)
            co_return;
        auto saving = services->saveAs(file);
        const bool saved = co_await saving;
        // The dialog may be destroyed while the save is pending, so it is checked after the wait.
        // An unsuccessful save leaves the steps as they were.
        if (saved && dialog) {
            dialog->state_.saved = true;
            dialog->refreshSteps();
        }
    }(self, container_.read(reportServicesProvider), state_.prepared->file));
}

// Prepares a separate report from the description as it reads at the click. It leaves state_
// alone, so state_.prepared stays the report to hand over and the save step is not marked done;
// hence no pointer to the dialog is passed.
void ReportDialog::saveUnencrypted() {
    platform::startDetached([](std::shared_ptr<ReportServices> services, QString description) -> QCoro::Task<void> {
        try {
            // Throwing sends missing services to the log below, whereas save() returns silently in
            // that case.
            if (!services)
                throw std::runtime_error("the diagnostics are not available");
            auto exported = services->prepare(description, true, {});
            const PreparedReport copy = co_await exported;
            auto saving = services->saveAs(copy.file);
            co_await saving;
        } catch (...) {
            const auto failure = platform::Error::current();
            appLogger(QStringLiteral("ReportDialog"))
                .error(QStringLiteral("preparing the unencrypted copy failed: ") + failure.message(), failure,
                       failure.stackTrace);
        }
    }(container_.read(reportServicesProvider), description_->toPlainText()));
}

QUrl ReportDialog::linkFor(ReportChannel channel) {
    const auto info = container_.read(appInfoProvider);
    // May be null, and each link copes: Telegram gets an empty build number and the general
    // release, GitHub gets no version, and the mail link does not use it.
    const AppInfoEntity* app = info.valueOrNull();
    switch (channel) {
    case ReportChannel::telegram:
        // Built once per dialog: a language changed meanwhile does not change it.
        if (!telegramLink_) {
            const auto language = container_.read(localePreferencesProvider).languageCode();
            telegramLink_ = telegramReportLinkFor(app ? app->buildNumber : QString(), config_.crashName.has_value(),
                                                  language, app ? app->release : Release::general,
                                                  container_.read(installKindProvider));
        }
        return *telegramLink_;
    case ReportChannel::email: {
        const auto& t = texts_->dialogs().crashReport();
        // The mail and GitHub links are built anew on each call, so they carry the description as
        // it is now.
        return report_links::mailLink(config_.crashName ? t.subject() : t.problemSubject(),
                                      report_links::mailBody(description_->toPlainText(), config_.crash));
    }
    default: {
        // For example, version 1.4.0 with build 52 gives "1.4.0 (52) " followed by the release
        // key.
        std::optional<QString> version;
        if (app)
            version = app->version + QStringLiteral(" (") + app->buildNumber + QStringLiteral(") ") +
                      releaseKey(app->release);
        return report_links::githubIssueUrl(config_.crash, description_->toPlainText(), QSysInfo::prettyProductName(),
                                            QStringLiteral("Linux"), version);
    }
    }
}

// Builds the link while the dialog is certainly alive, then launches it detached. The destination
// counts as opened only if the launch succeeds.
void ReportDialog::openChannel(ReportChannel channel) {
    const QUrl link = linkFor(channel);
    QPointer self(this);
    platform::startDetached([](QPointer<ReportDialog> dialog, std::shared_ptr<platform::UrlLauncher> launcher, QUrl url,
                               ReportChannel destination) -> QCoro::Task<void> {
        auto launching = UriUtils::tryLaunch(launcher, url);
        const bool opened = co_await launching;
        if (opened && dialog) {
            // Records the destination that was launched rather than state_.channel, since another
            // tile may have been picked during the wait.
            dialog->state_.opened.insert(destination);
            dialog->refreshSteps();
        }
    }(self, container_.read(platform::urlLauncherProvider), link, channel));
}
