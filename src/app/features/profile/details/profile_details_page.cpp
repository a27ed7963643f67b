/*
 * Shows one profile and passes the user's edits to its notifier, whose states drive the screen.
 * The constructor builds the bar and the loading and error pages, then subscribes; showState picks
 * the page, builds the form on the first value and refreshes it on later ones. An edit of the
 * slider or switch goes out through editOverride and is drawn from the state that comes back, so
 * updateForm sets these controls with their signals blocked to avoid a loop. Saving runs as a
 * detached coroutine that can outlive the page and therefore reaches it through QPointer.
 */
#include "features/profile/details/profile_details_page.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/model/error_presenter.h"
#include "features/common/widget/shared_views.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/app_icons.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/byte_formatter.h"
#include "core/utils/clock_provider.h"
#include "core/utils/date_time_formatter.h"
#include "core/widget/custom_text_form_field.h"
#include "core/widget/glyph_label.h"
#include "features/profile/add/add_profile_rules.h"
#include "features/profile/details/json_editor.h"
#include "features/profile/editor/json_text.h"
#include "features/profile/model/update_interval.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by all pages in the process; showIntervalBlock reads it on each change, so switching it
// affects pages that are already open.
bool detailsAnimated = true;
constexpr int intervalAnimationMs = 300;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

// The label serves both screen readers and the tooltip. An empty one, as for the last update icon,
// leaves the icon without either, which suits an icon with its text beside it.
QLabel* glyphLabel(Glyph glyph, const QString& semanticLabel, int size, QWidget* parent) {
    auto* label = new GlyphLabel(glyph, size, IconRole::onSurfaceVariant, parent);
    label->setAccessibleName(semanticLabel);
    label->setToolTip(semanticLabel);
    return label;
}

// An icon at size 16 carrying its label for screen readers, one blank, then the text.
QWidget* subProp(Glyph glyph, const QString& text, const QString& semanticLabel, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(glyphLabel(glyph, semanticLabel, 16, holder));
    auto* label = new QLabel(text, holder);
    QFont small = label->font();
    small.setPixelSize(12);
    label->setFont(small);
    row->addWidget(label);
    return holder;
}

// The parameters are taken by value so that they live in the coroutine's frame across the wait.
// The container is the exception: it is held by reference and must outlive the save. The page and
// the notifier may go away meanwhile, hence the QPointers.
QCoro::Task<void> saving(platform::ProviderContainer& container, QPointer<ProfileDetailsPage> page,
                         QPointer<ProfileDetailsNotifier> notifier, std::function<void(bool)> busy) {
    // Marks the page as saving before the store begins, so Save is disabled for the whole wait.
    busy(true);
    bool stored = false;
    try {
        if (notifier) {
            auto running = notifier->save();
            stored = co_await running;
        }
    } catch (...) {
        // The notifier reported the failure.
    }
    // Reached after a failure too, because the exception was swallowed above; otherwise Save would
    // stay disabled and the user could not try again.
    if (page)
        busy(false);
    // Still false when the notifier was already gone, when save() threw or when it returned false.
    // The page then stays open with its edits and no success is announced.
    if (!stored)
        co_return;
    // Texts and toast come from the container rather than the page, so success is announced even
    // when the page was closed during the save.
    const auto texts = dialog_support::textsOf(container);
    container.read(inAppNotificationControllerProvider)->showSuccessToast(texts->pages().profiles().msg().save().success());
    if (page)
        leavePage(container);
}

} // namespace

// Sets the flag for this page and the JSON editor together, so that the two do not differ.
void ProfileDetailsPage::setAnimationsEnabled(bool enabled) {
    detailsAnimated = enabled;
    JsonEditor::setAnimationsEnabled(enabled);
}

ProfileDetailsPage::ProfileDetailsPage(platform::ProviderContainer& container, QString id, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , id_(std::move(id)) {
    setObjectName(u"profileDetailsPage"_s);
    const auto t = texts();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 8, 8, 8);
    bar->setSpacing(4);
    // The arrow's direction is read once here; a later change of layout direction does not swap
    // it.
    auto* back = material::iconButton(layoutDirection() == Qt::RightToLeft ? Glyph::arrowForward : Glyph::arrowBack,
                                      t->common().close(), this);
    back->setObjectName(u"back"_s);
    connect(back, &QToolButton::clicked, this, [this] { leavePage(container_); });
    bar->addWidget(back);
    auto* title = new QLabel(t->pages().profileDetails().title(), this);
    title->setObjectName(u"title"_s);
    QFont heading = font();
    heading.setPixelSize(22);
    title->setFont(heading);
    bar->addSpacing(8);
    bar->addWidget(title, 1);
    save_ = material::button(t->common().save(), material::Kind::text, Glyph::check, this);
    save_->setObjectName(u"save"_s);
    // Stays disabled until a loaded state reports changed details.
    save_->setEnabled(false);
    connect(save_, &QPushButton::clicked, this, &ProfileDetailsPage::save);
    bar->addWidget(save_);
    layout->addLayout(bar);

    // showState selects the first two pages by index, so their order counts: loading is 0 and the
    // error is 1. The form is added behind them once there is a state to show.
    body_ = new QStackedWidget(this);
    auto* loadingHolder = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loadingHolder);
    loading_ = new BusyIndicator(BusyIndicator::Shape::circle, loadingHolder);
    loading_->setObjectName(u"loading"_s);
    loadingLayout->addWidget(loading_, 0, Qt::AlignCenter);
    body_->addWidget(loadingHolder);

    // The error icon, the error's short presentation and, under it, the error's own text.
    error_ = new ErrorBodyPlaceholder(QString(), Glyph::errorOutline, body_);
    body_->addWidget(error_);
    layout->addWidget(body_, 1);

    // Must come last: fireImmediately can call showState before the constructor returns, and that
    // uses save_, body_ and error_.
    subscriptions_.push_back(container_.listen(
        profileDetailsNotifierProvider(id_),
        [this](const platform::AsyncValue<ProfileDetailsState>& value) { showState(value); },
        {.fireImmediately = true}));
}

ProfileDetailsPage::~ProfileDetailsPage() = default;

std::shared_ptr<const Translations> ProfileDetailsPage::texts() const { return dialog_support::textsOf(container_); }

// Looked up by the profile's id at each use instead of being stored, so the page holds no pointer
// that could go stale.
ProfileDetailsNotifier& ProfileDetailsPage::notifier() const {
    return container_.notifier(profileDetailsNotifierProvider(id_));
}

// An error takes priority over data, and having neither counts as loading. Save is disabled in
// both of those cases, since the form is not on screen.
void ProfileDetailsPage::showState(const platform::AsyncValue<ProfileDetailsState>& value) {
    if (const platform::Error* error = value.errorOrNull()) {
        error_->setMessage(ErrorPresenter(*texts()).presentShortError(*error), error->message());
        body_->setCurrentIndex(1);
        save_->setEnabled(false);
        return;
    }
    const ProfileDetailsState* state = value.valueOrNull();
    if (!state) {
        body_->setCurrentIndex(0);
        save_->setEnabled(false);
        return;
    }
    // Built once and then only updated. Building it again for each state would throw away the
    // cursor and focus of the field being typed in, since each keystroke in the name goes to the
    // notifier.
    if (!content_)
        buildForm(*state);
    // Has to be stored before updateForm, which reads the override through shownOverride() and
    // would otherwise draw the previous one.
    shown_ = *state;
    updateForm(*state);
    showConfig(state->config);
    body_->setCurrentWidget(content_);
}

// Gives a copy, or a default override when nothing is loaded or the profile has none, so callers
// need no null check.
UserOverride ProfileDetailsPage::shownOverride() const {
    if (shown_ && shown_->profile.userOverride())
        return *shown_->profile.userOverride();
    return UserOverride{};
}

// Copies the shown override, changes one part and sends the whole back, so the other parts
// survive: moving the slider to 12 sets updateInterval and keeps a name typed before. shown_ is
// not touched here; it changes when the notifier publishes a new state.
void ProfileDetailsPage::editOverride(const std::function<void(UserOverride&)>& change) {
    UserOverride next = shownOverride();
    change(next);
    notifier().setUserOverride(std::move(next));
}

// Runs once, with the first loaded state. For a profile without a remote part the switch, the
// slider and the interval block are not made and their pointers stay null, which updateForm and
// showIntervalBlock test for.
void ProfileDetailsPage::buildForm(const ProfileDetailsState& state) {
    // Keeps the translations alive while formTexts is in use.
    const auto t = texts();
    const auto& formTexts = t->pages().profileDetails().form();
    const ProfileEntity& profile = state.profile;
    const RemoteProfileEntity* remote = profile.remote();
    // Set already here because shownOverride() on the next line reads it; showState assigns it
    // only after this method returns.
    shown_ = state;
    const UserOverride userOverride = shownOverride();

    content_ = new QWidget(body_);
    content_->setObjectName(u"details"_s);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    formArea_ = new QScrollArea(content_);
    formArea_->setObjectName(u"form"_s);
    formArea_->setFrameShape(QFrame::NoFrame);
    formArea_->setWidgetResizable(true);
    formArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent yet; formArea_ takes ownership in setWidget() further down, after the layout
    // is filled.
    auto* formContent = new QWidget;
    form_ = new QVBoxLayout(formContent);
    form_->setContentsMargins(16, 4, 16, 8);
    form_->setSpacing(8);
    form_->setAlignment(Qt::AlignTop);

    // A name from the override wins over the profile's own. Each change is passed on without a
    // check, even an empty text; save() runs the validator and stops there. The validator keeps
    // its own copy of the message because it outlives this method.
    name_ = new CustomTextFormField(
        {.initialValue = userOverride.name.value_or(profile.name()),
         .label = t->common().name(),
         .hint = formTexts.nameHint(),
         .maxLines = 1,
         .onChanged = [this](const QString& text) { editOverride([&text](UserOverride& o) { o.name = text; }); },
         .validator = [empty = formTexts.emptyName()](const QString& text) -> std::optional<QString> {
             if (text.isEmpty())
                 return empty;
             return std::nullopt;
         },
         .inputFormatters = {},
         .autocorrect = true,
         .controller = nullptr},
        formContent);
    name_->setObjectName(u"name"_s);
    form_->addWidget(name_);

    if (remote) {
        auto* urlLabel = new QLabel(t->common().url(), formContent);
        QFont small = urlLabel->font();
        small.setPixelSize(12);
        urlLabel->setFont(small);
        form_->addWidget(urlLabel);
        auto* url = new QLabel(formContent);
        url->setObjectName(u"url"_s);
        // Text wider than 1600 pixels in the label's font is cut with an ellipsis; the tooltip
        // keeps the full address.
        url->setText(url->fontMetrics().elidedText(remote->url, Qt::ElideRight, 1600));
        url->setToolTip(remote->url);
        url->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        form_->addWidget(url);
    }
    form_->addWidget(divider(formContent));

    if (remote) {
        auto* switchRow = new QHBoxLayout;
        auto* switchTitle = new QLabel(formTexts.disableAutoUpdate(), formContent);
        autoUpdateOff_ = material::switchToggle(formContent);
        autoUpdateOff_->setObjectName(u"disableAutoUpdate"_s);
        autoUpdateOff_->setAccessibleName(formTexts.disableAutoUpdate());
        // Set before the signal is connected, so showing the stored value does not count as an
        // edit.
        autoUpdateOff_->setChecked(userOverride.isAutoUpdateDisable);
        switchRow->addWidget(switchTitle, 1);
        switchRow->addWidget(autoUpdateOff_);
        form_->addLayout(switchRow);
        connect(autoUpdateOff_, &QCheckBox::toggled, this,
                [this](bool off) { editOverride([off](UserOverride& o) { o.isAutoUpdateDisable = off; }); });

        intervalBlock_ = new QWidget(formContent);
        intervalBlock_->setObjectName(u"intervalBlock"_s);
        auto* block = new QVBoxLayout(intervalBlock_);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(4);
        block->addWidget(divider(intervalBlock_));
        auto* intervalRow = new QHBoxLayout;
        intervalRow->addWidget(new QLabel(formTexts.autoUpdateInterval(), intervalBlock_), 1);
        intervalText_ = new QLabel(intervalBlock_);
        intervalText_->setObjectName(u"intervalText"_s);
        intervalRow->addWidget(intervalText_);
        block->addLayout(intervalRow);
        interval_ = new QSlider(Qt::Horizontal, intervalBlock_);
        interval_->setObjectName(u"interval"_s);
        interval_->setSingleStep(1);
        interval_->setPageStep(1);
        interval_->setAccessibleName(formTexts.autoUpdateInterval());
        // Sends the slider's key presses through eventFilter first.
        interval_->installEventFilter(this);
        block->addWidget(interval_);
        form_->addWidget(intervalBlock_);
        connect(interval_, &QSlider::valueChanged, this, [this](int hours) {
            editOverride([hours](UserOverride& o) { o.updateInterval = hours; });
        });
        // Animates the height limit rather than the height itself, so the layout moves the rows
        // below along with the block.
        intervalSizing_ = new QPropertyAnimation(intervalBlock_, "maximumHeight", this);
        intervalSizing_->setDuration(intervalAnimationMs);
        intervalSizing_->setEasingCurve(QEasingCurve::InOutCubic);
        // The visibility comes from the current state, not from the direction of the animation
        // that ended, because the switch may have been turned again while it ran. Lifting the
        // limit afterwards lets the block take its natural height, for instance after a font
        // change.
        connect(intervalSizing_, &QPropertyAnimation::finished, this, [this] {
            const bool shown = shown_ && !shownOverride().isAutoUpdateDisable;
            intervalBlock_->setVisible(shown);
            intervalBlock_->setMaximumHeight(QWIDGETSIZE_MAX);
        });
        // The first state is applied at once, without an animation.
        intervalBlock_->setVisible(!userOverride.isAutoUpdateDisable);
        form_->addWidget(divider(formContent));
    }

    // From here on the form is filled from the first state alone; updateForm does not refresh the
    // last update or the subscription figures.
    auto* lastUpdate = new QHBoxLayout;
    lastUpdate->setSpacing(12);
    lastUpdate->addWidget(glyphLabel(Glyph::accessTime, QString(), 20, formContent));
    lastUpdate->addWidget(new QLabel(t->pages().profileDetails().lastUpdate(), formContent), 1);
    auto* lastUpdateTime = new QLabel(DateTimeFormatter::format(profile.lastUpdate()), formContent);
    lastUpdateTime->setObjectName(u"lastUpdate"_s);
    lastUpdate->addWidget(lastUpdateTime);
    form_->addLayout(lastUpdate);

    if (remote && remote->subInfo) {
        const SubscriptionInfo& info = *remote->subInfo;
        const auto& sub = t->components().subscriptionInfo();
        form_->addWidget(divider(formContent));
        auto* usage = new QHBoxLayout;
        usage->setSpacing(20);
        usage->addWidget(subProp(Glyph::upload, ByteFormatter::size(info.upload), sub.upload(), formContent));
        usage->addWidget(subProp(Glyph::download, ByteFormatter::size(info.download), sub.download(), formContent));
        usage->addWidget(subProp(Glyph::dataUsage, ByteFormatter::size(info.total), sub.total(), formContent));
        usage->addStretch(1);
        form_->addLayout(usage);
        form_->addSpacing(4);
        auto* expiry = new QHBoxLayout;
        expiry->addWidget(subProp(Glyph::event, DateTimeFormatter::format(info.expire), sub.expireDate(), formContent));
        expiry->addStretch(1);
        form_->addLayout(expiry);
    }
    formArea_->setWidget(formContent);
    column->addWidget(formArea_);
    column->addWidget(divider(content_));

    // Holds the loading and error views now; showConfig adds the editor or the plain text as a
    // third when the configuration arrives.
    configArea_ = new QStackedWidget(content_);
    configArea_->setObjectName(u"configArea"_s);
    configLoading_ = new QWidget(configArea_);
    auto* configLoadingLayout = new QVBoxLayout(configLoading_);
    configLoadingLayout->addWidget(new BusyIndicator(BusyIndicator::Shape::circle, configLoading_), 0, Qt::AlignCenter);
    configError_ = new QLabel(configArea_);
    configError_->setObjectName(u"configError"_s);
    configError_->setAlignment(Qt::AlignCenter);
    configError_->setWordWrap(true);
    configArea_->addWidget(configLoading_);
    configArea_->addWidget(configError_);
    column->addWidget(configArea_, 1);
    body_->addWidget(content_);
    // The page may have its final size already, in which case no resize event would follow to
    // limit the form's height. Null means there is no event to pass to the base class.
    resizeEvent(nullptr);
}

// Safe to repeat for the same state; the saving callback does so to recompute the Save button.
void ProfileDetailsPage::updateForm(const ProfileDetailsState& state) {
    // Save needs three things: no save running from this page, no loading in the notifier and a
    // real change in the details.
    save_->setEnabled(!saving_ && !state.loadingState.isLoading() && state.isDetailsChanged);
    const RemoteProfileEntity* remote = state.profile.remote();
    if (!remote || !interval_)
        return;
    const UserOverride userOverride = shownOverride();
    const auto slider = update_interval::slider(userOverride, remote->options);
    {
        const QSignalBlocker quiet(interval_);
        // The range goes before the value because a slider clamps its value to the current range:
        // with Qt's default of 0 to 99, a value of 120 set first would end up as 99.
        interval_->setRange(0, static_cast<int>(slider.maximum));
        interval_->setValue(static_cast<int>(slider.value));
        const QSignalBlocker quietSwitch(autoUpdateOff_);
        autoUpdateOff_->setChecked(userOverride.isAutoUpdateDisable);
    }
    interval_->setToolTip(QString::number(userOverride.updateInterval.value_or(0)));
    // Text and tooltip show the override's own interval, or 0 when it has none, while the slider's
    // position also takes the remote's options into account.
    intervalText_->setText(add_profile::intervalText(static_cast<int>(userOverride.updateInterval.value_or(0)), *texts()));
    showIntervalBlock(!userOverride.isAutoUpdateDisable, true);
}

// While an animation runs, the right side of the comparison is false. A request to hide then
// returns here and the finished handler applies it from the state; a request to show starts again
// from the current height. isVisibleTo ignores whether the page itself is on screen, so a page not
// yet shown compares correctly.
void ProfileDetailsPage::showIntervalBlock(bool shown, bool animate) {
    if (!intervalBlock_ || shown == (intervalBlock_->isVisibleTo(formArea_->widget()) &&
                                     intervalSizing_->state() != QAbstractAnimation::Running))
        return;
    // A page that is not on screen switches at once. Stopping midway leaves a partial height limit
    // behind, so it is lifted here as the finished handler would have done.
    if (!animate || !detailsAnimated || !isVisible()) {
        intervalSizing_->stop();
        intervalBlock_->setMaximumHeight(QWIDGETSIZE_MAX);
        intervalBlock_->setVisible(shown);
        return;
    }
    // The size hint is the natural height even while the limit holds the block smaller.
    const int full = intervalBlock_->sizeHint().height();
    intervalSizing_->stop();
    // Starting from the present height lets a change of mind continue from where the block is; a
    // hidden block starts at 0.
    intervalSizing_->setStartValue(intervalBlock_->isVisible() ? intervalBlock_->height() : 0);
    intervalSizing_->setEndValue(shown ? full : 0);
    if (shown) {
        // Closed before it is shown, so it does not flash at full height ahead of the first
        // animation step.
        intervalBlock_->setMaximumHeight(0);
        intervalBlock_->show();
    }
    intervalSizing_->start();
}

void ProfileDetailsPage::showConfig(const platform::AsyncValue<ProfileDetailsConfig>& config) {
    if (const platform::Error* error = config.errorOrNull()) {
        configError_->setText(ErrorPresenter(*texts()).presentShortError(*error));
        configArea_->setCurrentWidget(configError_);
        return;
    }
    const ProfileDetailsConfig* value = config.valueOrNull();
    if (!value) {
        configArea_->setCurrentWidget(configLoading_);
        return;
    }
    // The editor is made once, from the first prepared text. Later states carry the editor's own reports back;
    // rebuilding it for them would drop whatever the user is still typing.
    if (editor_ || plain_)
        return;
    if (value->isJson) {
        QPointer<ProfileDetailsPage> self(this);
        // The value read with the text on the thread pool when large; text of the editor's own reports otherwise.
        using Json = JsonEditorController::Json;
        // Without a ready document the text is parsed here, and text that cannot be parsed gives
        // an empty object, so the editor gets a valid document either way.
        Json document = value->document ? *value->document
                                        : json_editor::parseBounded(value->text).value_or(Json::object());
        editor_ = new JsonEditor(std::move(document), {QStringList{u"outbounds"_s}, QStringList{u"endpoints"_s}},
                                 *container_.read(clockProvider), [self](const nlohmann::ordered_json& edited) {
                                     // The editor may report after the page is gone, hence the
                                     // QPointer. A null document is ignored and the notifier keeps
                                     // its previous content.
                                     if (!self || edited.is_null())
                                         return;
                                     // Two-space indentation with non-ASCII text left readable.
                                     // The replace handler matters: by default dump() throws on
                                     // invalid UTF-8, whereas this puts a replacement character
                                     // there.
                                     self->notifier().setContent(QString::fromStdString(
                                         edited.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
                                 },
                                 configArea_);
        configArea_->addWidget(editor_);
        configArea_->setCurrentWidget(editor_);
        return;
    }
    plain_ = new QPlainTextEdit(configArea_);
    plain_->setObjectName(u"plainConfig"_s);
    plain_->setFrameShape(QFrame::NoFrame);
    // Filled before textChanged is connected, so loading the text is not reported as an edit.
    plain_->setPlainText(value->text);
    connect(plain_, &QPlainTextEdit::textChanged, this, [this] { notifier().setContent(plain_->toPlainText()); });
    configArea_->addWidget(plain_);
    configArea_->setCurrentWidget(plain_);
}

// Does nothing before the form exists or while the name is invalid, so it can be called at any
// time and not just from the button.
void ProfileDetailsPage::save() {
    if (!shown_ || !name_ || !name_->validate())
        return;
    QPointer<ProfileDetailsPage> self(this);
    // The callback runs before and after the wait and so checks self each time. It sets saving_
    // and lets updateForm decide about the button, which keeps the conditions in one place.
    platform::startDetached(saving(container_, self, QPointer<ProfileDetailsNotifier>(&notifier()), [self](bool busy) {
        if (!self)
            return;
        self->saving_ = busy;
        if (self->shown_)
            self->updateForm(*self->shown_);
    }));
}

void ProfileDetailsPage::resizeEvent(QResizeEvent* event) {
    if (event)
        QWidget::resizeEvent(event);
    // The form takes at most half of the body; the configuration the rest.
    if (formArea_)
        formArea_->setMaximumHeight(std::max(0, body_->height() / 2));
}

bool ProfileDetailsPage::eventFilter(QObject* watched, QEvent* event) {
    // On the slider, up and down move between the controls rather than change the value.
    if (watched == interval_ && event->type() == QEvent::KeyPress) {
        // Returning true consumes the key, so the slider does not see it. Down goes to the next
        // control and up to the previous one; left and right pass through and change the interval
        // by one step.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            focusNextPrevChild(key == Qt::Key_Down);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
