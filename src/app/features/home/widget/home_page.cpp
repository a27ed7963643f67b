/*
 * Builds the home page and keeps it in step with the connection. Listeners lead to
 * onConnectionState, which derives the look, passes it to the button and the card, moves the
 * background light towards its dark or lit form and refreshes the texts. The page paints that
 * light itself under transparent children, from a cached picture while light_ stands still and
 * directly while it moves; the button fetches its own piece of it through lightBehind. Taps run as
 * detached coroutines that may outlast the page, so after an await they use only the container.
 */
#include "features/common/widget/shared_views.h"
#include "features/home/widget/home_page.h"

#include "async/detached.h"
#include "core/ambient/ambient.h"
#include "core/app_info/app_info_provider.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/preferences.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/theme/app_icons.h"
#include "core/widget/gen_images.h"
#include "features/connection/notifier/connection_failure_alert.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/home/widget/orvik_connection_button.h"
#include "features/home/widget/status_card.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/widget/active_proxy_delay_indicator.h"
#include "gen/translations.h"
#include "router/router.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

const QColor pageBackground(0x10, 0x12, 0x17);
const QColor appBarBackground(0x15, 0x17, 0x1C);
const QColor homeInk(0x1C, 0x2B, 0x4A);
constexpr int maxContentWidth = 720;

// The radius is a multiple of the shorter side of the painted area. Colours and stops belong
// together by index, and paintLight blends entry i of one form with entry i of the other, so both
// forms need the same number of entries in matching order.
struct LightForm {
    double radius;
    std::array<QRgb, 5> colors;
    std::array<double, 5> stops;
};
// The small light in the dark, and the light that fills the screen while connected.
constexpr LightForm darkLight{0.55, {0xFFF5F1E8, 0xFFE6E0D2, 0xFF6F727E, 0xFF23262E, 0xFF101217}, {0, 0.24, 0.52, 0.78, 1.0}};
constexpr LightForm litLight{1.05, {0xFFF5F1E8, 0xFFF5F1E8, 0xFFD9D3C4, 0xFF6F727E, 0xFF23262E}, {0, 0.36, 0.62, 0.86, 1.0}};

// Gives a at t = 0 and b at t = 1, rounding each channel: from 16 to 35 at 0.5 is 25.5, so 26.
// Alpha is not carried over; the result is opaque.
QColor mix(QRgb a, QRgb b, double t) {
    const auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)));
}

QFont pixelFont(int pixels, int weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

// The order matters: the listeners marked fireImmediately run inside this constructor and use the
// app bar's buttons, the menu and the connection button, so all widgets are built before the first
// listen.
HomePage::HomePage(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(QStringLiteral("home"));
    setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    appBar_ = buildAppBar();
    layout->addWidget(appBar_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(content);
    column->setMaximumWidth(maxContentWidth);
    centring->addStretch(1);
    // The high stretch gives the column nearly all the width until it reaches its maximum; the
    // rest then goes to both sides equally. In a width of 1000 the column takes 720 and each side
    // 140.
    centring->addWidget(column, 100);
    centring->addStretch(1);
    auto* body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addStretch(1);
    // The 200 is only a start value; updateDiameter sets the size that fits on each resize.
    button_ = new OrvikConnectionButton(200, column);
    body->addWidget(button_, 0, Qt::AlignHCenter);
    status_ = new QLabel(column);
    status_->setObjectName(QStringLiteral("home_status"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setFont(pixelFont(22, QFont::DemiBold));
    body->addWidget(status_);
    hint_ = new QLabel(column);
    hint_->setObjectName(QStringLiteral("home_hint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setFont(pixelFont(14));
    hint_->setWordWrap(true);
    // A label has no click signal, so eventFilter turns mouse and key events on it into opening
    // the details.
    hint_->installEventFilter(this);
    body->addSpacing(4);
    body->addWidget(hint_);
    body->addSpacing(8);
    delay_ = new ActiveProxyDelayIndicator(container_, column);
    body->addWidget(delay_, 0, Qt::AlignHCenter);
    body->addStretch(1);
    auto* cardBox = new QVBoxLayout;
    cardBox->setContentsMargins(24, 16, 24, 24);
    card_ = new StatusCard(container_, column);
    cardBox->addWidget(card_);
    body->addLayout(cardBox);
    scroll_->setWidget(content);
    // QScrollArea::setWidget switches the widget's background filling on, so it has to be switched
    // off again afterwards, or the content would cover the light painted by the page.
    scroll_->widget()->setAutoFillBackground(false);
    layout->addWidget(scroll_, 1);

    lightAnimation_.setDuration(backgroundMs);
    lightAnimation_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&lightAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Runs from 0 for the dark form to 1 for the lit one; paintLight blends everything by it.
        light_ = value.toDouble();
        update();
    });
    // While the light stands still the button draws its square of it itself, so its frames leave the page alone.
    connect(&lightAnimation_, &QVariantAnimation::finished, button_, &OrvikConnectionButton::backdropChanged);
    // The callback returns a null picture while the light moves, so the button is told through
    // backdropChanged whenever that changes.
    button_->setBackdrop(this, [this](const QRect& rect) { return lightBehind(rect); });
    // Detached because a signal cannot wait for a coroutine.
    connect(button_, &OrvikConnectionButton::tapped, this, [this] { platform::startDetached(tapFace()); });

    subscriptions_.push_back(container_.listen(
        connectionNotifierProvider,
        [this](const std::optional<platform::AsyncValue<ConnectionStatus>>& previous,
               const platform::AsyncValue<ConnectionStatus>& next) {
            const auto* before = previous ? previous->valueOrNull() : nullptr;
            const auto* now = next.valueOrNull();
            // Every new status value wakes the decorative loops for a while.
            if (now && (!before || !(*before == *now)))
                container_.read(ambientProvider)->motion.wakeAmbientMotion();
            // Called for each change, also when the value is the same, since an error or a loading
            // state alters the look or the tap action too.
            onConnectionState();
        }));
    subscriptions_.push_back(container_.listen(
        hasAnyProfileProvider,
        [this](const platform::AsyncValue<bool>& any) {
            // Also while it is not known yet.
            const bool* stored = any.hasError() ? nullptr : any.valueOrNull();
            // An error counts as no profile. The add button and the menu's first entry are
            // opposites: exactly one of them is offered at a time.
            addProfile_->setVisible(!(stored && *stored));
            menuButton_->menu()->actions().first()->setVisible(stored && *stored);
        },
        {.fireImmediately = true}));
    subscriptions_.push_back(container_.listen(
        Preferences::reduceAnimations, [this](bool reduce) { button_->setReduceAnimations(reduce); },
        {.fireImmediately = true}));
    subscriptions_.push_back(container_.listen(translationsProvider, [this](const auto&...) { updateTexts(); }));
    // The connection and translation listeners do not fire on their own at the start, so the first
    // look and texts are set by hand.
    onConnectionState();
}

// Creates the bar without texts, which updateTexts fills in once translations are loaded. The bar
// paints its own background, and the light begins below its bottom edge.
QWidget* HomePage::buildAppBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("home_app_bar"));
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, appBarBackground);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    bar->setPalette(palette);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(Assets::images::logo.svg(24, 24, QColor(Qt::white), bar));
    auto* title = new QLabel(bar);
    title->setObjectName(QStringLiteral("home_title"));
    title->setFont(pixelFont(20, QFont::DemiBold));
    row->addWidget(title);
    versionLabel_ = new QLabel(bar);
    versionLabel_->setObjectName(QStringLiteral("app_version_label"));
    versionLabel_->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: rgba(255, 255, 255, 31); border-radius: 4px; padding: 1px 4px; "
        "font-size: 12px; }"));
    // Keeps the version's digits and dots in order when the interface runs right to left.
    versionLabel_->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(versionLabel_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    addProfile_ = new QToolButton(bar);
    addProfile_->setObjectName(QStringLiteral("profile_add_button"));
    addProfile_->setIcon(AppIcons::icon(::Glyph::add, QColor(Qt::white)));
    addProfile_->setIconSize(QSize(24, 24));
    addProfile_->setAutoRaise(true);
    connect(addProfile_, &QToolButton::clicked, this, [this] {
        platform::startDetached(container_.notifier(bottomSheetsNotifierProvider).showAddProfile());
    });
    row->addWidget(addProfile_);

    menuButton_ = new QToolButton(bar);
    menuButton_->setObjectName(QStringLiteral("home_menu"));
    menuButton_->setIcon(AppIcons::icon(::Glyph::settings, QColor(Qt::white)));
    menuButton_->setIconSize(QSize(24, 24));
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(menuButton_);
    menu->setObjectName(QStringLiteral("home_menu_popup"));
    // "profiles" first; it shows while a profile is stored (the route exists at every width then).
    for (const char* route : {"profiles", "settings", "logs", "about"}) {
        // The entries get their texts later by position, so this order must match the indices in
        // updateTexts, and "profiles" must stay first for the listener that hides it.
        auto* action = menu->addAction(QString());
        action->setObjectName(QStringLiteral("home_menu_%1").arg(QLatin1String(route)));
        action->setData(QString::fromLatin1(route));
        connect(action, &QAction::triggered, this, [this, action] { openRoute(action->data().toString()); });
    }
    menuButton_->setMenu(menu);
    // Opened from the window's trailing corner: kept inside the window.
    AdaptiveMenu::keepInside(menu, menuButton_);
    row->addWidget(menuButton_);
    row->addSpacing(8);
    title->setProperty("isTitle", true);
    return bar;
}

void HomePage::openRoute(const QString& name) {
    // Pushed, so that back returns here whichever branch the page lies in.
    platform::startDetached(container_.read(appRouterNotifierProvider)->pushNamed(name));
}

// Reads the state from the container rather than taking it as an argument, so the constructor, the
// listener and showEvent can all call it. Calling it again with nothing changed leaves the light
// alone.
void HomePage::onConnectionState() {
    const auto state = container_.read(connectionNotifierProvider);
    look_ = orvikLookOf(state);
    button_->setLook(look_);
    // Taken from the state, not from the look: a reload keeps the earlier look but takes no taps.
    button_->setTappable(faceTapOf(state) != FaceTap::none);
    card_->setLook(look_);
    const double target = isLit(look_) ? 1.0 : 0.0;
    const bool running = lightAnimation_.state() == QAbstractAnimation::Running;
    // A light on its way to the other look turns back, also when it has not moved yet (states that come within one
    // frame, as a reconnect's do): stopping only when the value differs left it running to the old look.
    if (!running || lightAnimation_.endValue().toDouble() != target) {
        // Example: the light is at 0.4 on its way to 1 when the connection drops. The target is 0
        // and the end value 1, so the run stops and a new one goes from 0.4 to 0. Had the light
        // still been at 0, the run would stop and no new one would start.
        lightAnimation_.stop();
        if (light_ != target) {
            lightAnimation_.setStartValue(light_);
            lightAnimation_.setEndValue(target);
            lightAnimation_.start();
        }
        // The light has begun to move or was halted, and the button must fetch its backdrop again.
        // The finished signal does not cover this, as an animation ended by stop does not emit it.
        if (running || light_ != target)
            button_->backdropChanged();
    }
    updateTexts();
}

// Sets every text and text colour from the current look and language, so it can be called at any
// time after construction. Before translations are loaded it changes nothing; their listener calls
// it again.
void HomePage::updateTexts() {
    const Translations* t = loadedTranslations(container_);
    if (!t)
        return;
    // The title label is not kept as a member, so it is looked up by its object name.
    if (auto* title = appBar_->findChild<QLabel*>(QStringLiteral("home_title")))
        title->setText(t->common().appTitle());
    const auto info = container_.read(appInfoProvider);
    const QString version = info.valueOrNull() ? info.valueOrNull()->presentVersion() : QString();
    versionLabel_->setVisible(!version.trimmed().isEmpty());
    versionLabel_->setText(version);
    versionLabel_->setAccessibleName(t->common().version());
    addProfile_->setAccessibleName(t->pages().profiles().add());
    addProfile_->setToolTip(t->pages().profiles().add());
    menuButton_->setToolTip(t->pages().settings().title());
    menuButton_->setAccessibleName(t->pages().settings().title());
    const auto actions = menuButton_->menu()->actions();
    // By position, in the order in which buildAppBar adds the entries.
    actions[0]->setText(t->pages().profiles().title());
    actions[1]->setText(t->pages().settings().title());
    actions[2]->setText(t->pages().logs().title());
    actions[3]->setText(t->pages().about().title());

    // The text colour changes at once with the look, while the light behind it takes its time.
    const bool dark = isDark(look_);
    status_->setText(statusTextOf(look_, *t));
    setTextColor(status_, dark ? QColor(Qt::white) : homeInk);
    button_->setAccessibleName(isLit(look_) ? t->connection().disconnect() : t->connection().connect());
    const auto hint = hintOf(look_, *t);
    const auto failure = buttonFailureOf(container_.read(connectionNotifierProvider));
    hint_->setVisible(hint.has_value());
    if (hint) {
        // With a failure at hand the hint doubles as a button: it gets the extra words, the hand
        // cursor and keyboard focus. Without one all three are taken back, since the same label
        // serves each look.
        const bool details = failure.has_value();
        hint_->setText(details ? *hint + QStringLiteral(" · ") + t->connection().errorDetails() : *hint);
        hint_->setCursor(details ? Qt::PointingHandCursor : Qt::ArrowCursor);
        hint_->setFocusPolicy(details ? Qt::StrongFocus : Qt::NoFocus);
        QColor color = dark ? QColor(Qt::white) : homeInk;
        color.setAlphaF(dark ? 0.78f : 0.7f);
        setTextColor(hint_, color);
    }
}

// The state is read again at the moment of the tap, so the choice does not rest on the look last
// drawn.
QCoro::Task<void> HomePage::tapFace() {
    const auto state = container_.read(connectionNotifierProvider);
    switch (faceTapOf(state)) {
    case FaceTap::connect:
        co_await connectTapped();
        break;
    case FaceTap::toggle:
        co_await container_.notifier(connectionNotifierProvider).toggleConnection();
        break;
    case FaceTap::none:
        break;
    }
}

QCoro::Task<void> HomePage::connectTapped() {
    // The container outlives the page; nothing of the page is used after the first await.
    auto& container = container_;
    std::optional<ProfileEntity> profile;
    try {
        // Waits until the active profile is known. A failure to load it is treated like having
        // none and leads to the dialog below instead of ending the coroutine.
        profile = co_await container.future(activeProfileProvider);
    } catch (...) {
        profile.reset();
    }
    auto& dialogs = container.notifier(dialogNotifierProvider);
    if (!profile) {
        // The sheet for adding a profile opens only after this dialog has closed, and nothing
        // waits for the sheet.
        co_await dialogs.showNoActiveProfile();
        platform::startDetached(container.notifier(bottomSheetsNotifierProvider).showAddProfile());
        co_return;
    }
    // The notice before connecting with experimental options (it asks only when such options are on).
    if (!co_await dialogs.showExperimentalFeatureNotice())
        co_return;
    co_await container.notifier(connectionNotifierProvider).toggleConnection();
}

// Reacts to the release of the left button and to Return or Space, and consumes the event also
// when there are no details to open; openErrorDetails decides that. Other events pass through.
bool HomePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == hint_) {
        const bool clicked = event->type() == QEvent::MouseButtonRelease &&
                             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool keyed = event->type() == QEvent::KeyPress &&
                           (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
        if (clicked || keyed) {
            openErrorDetails();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HomePage::openErrorDetails() {
    const auto failure = buttonFailureOf(container_.read(connectionNotifierProvider));
    const Translations* t = loadedTranslations(container_);
    // The failure is looked up again here because the state may have changed since the hint was
    // drawn. A plain hint, as in the disconnected look, has no failure and ends here.
    if (!failure || !t || !hint_->isVisible())
        return;
    const auto texts = container_.read(translationsProvider).valueOrNull();
    if (!texts)
        return;
    // The router callback captures the container and not the page, as the alert may still be open
    // when the page is gone.
    auto& container = container_;
    platform::startDetached(showConnectionFailure(
        container.notifier(dialogNotifierProvider),
        [&container] { return static_cast<platform::Router*>(container.read(appRouterNotifierProvider)); }, *failure,
        *texts));
}

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What changed while the page was hidden went unseen: draw the current state at once rather than a look left
    // from before or a transition nobody watched.
    onConnectionState();
    // The call above may just have started a transition. It is cut short and light_ jumps to its
    // end, then the button is told by hand, because stop does not emit finished.
    lightAnimation_.stop();
    light_ = isLit(look_) ? 1.0 : 0.0;
    button_->settle();
    button_->backdropChanged();
    update();
}

void HomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The diameter follows the width, and the button's piece of the light is out of date after any
    // resize, as the light's centre and radius depend on the page's size.
    updateDiameter();
    button_->backdropChanged();
}

void HomePage::updateDiameter() {
    button_->setDiameter(buttonDiameterFor(scroll_->viewport()->width()));
}

// The page without the app bar, in page coordinates: with the 56 px bar a page of 400 × 700 gives
// 400 × 644 starting at y = 56.
QRect HomePage::lightArea() const {
    return rect().adjusted(0, appBar_->height(), 0, 0);
}

// Brings the cached light up to date and returns true, or returns false while the light moves,
// when each frame would need a new picture anyway. Callers must not use the cache after false.
bool HomePage::ensureLightCache() {
    if (lightAnimation_.state() == QAbstractAnimation::Running)
        return false;
    const QRect area = lightArea();
    const double ratio = devicePixelRatioF();
    // The picture holds for one size in device pixels, one light_ and one pixel ratio; a change in
    // any of them redraws it. The size is rounded in the same way here and when the pixmap is
    // made, so a fractional ratio does not cause a redraw each time.
    if (lightCache_.size() != area.size() * ratio || lightCacheValue_ != light_ ||
        lightCache_.devicePixelRatio() != ratio) {
        lightCache_ = QPixmap(area.size() * ratio);
        lightCache_.setDevicePixelRatio(ratio);
        QPainter cache(&lightCache_);
        // Painted from the origin, so the cache's (0, 0) is the area's top left corner, not the
        // page's. Both readers of the cache subtract that offset.
        paintLight(cache, QRectF(QPointF(0, 0), QSizeF(area.size())));
        lightCacheValue_ = light_;
    }
    return true;
}

// Cuts out the light behind a rectangle given in page coordinates; null while the light moves.
QPixmap HomePage::lightBehind(const QRect& rect) {
    if (!ensureLightCache())
        return QPixmap();
    const double ratio = devicePixelRatioF();
    const QRect inCache = rect.translated(-lightArea().topLeft());
    // QPixmap::copy counts in device pixels. With the area starting at y = 56 and a ratio of 2, a
    // rectangle at y = 156 is at 100 in the area and at 200 in the cache.
    QPixmap picture = lightCache_.copy(QRect(QPoint(qRound(inCache.x() * ratio), qRound(inCache.y() * ratio)),
                                             QSize(qRound(inCache.width() * ratio), qRound(inCache.height() * ratio))));
    // Marks the piece with the screen's ratio so that it is drawn at its logical size and not
    // enlarged.
    picture.setDevicePixelRatio(ratio);
    return picture;
}

void HomePage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = lightArea();
    // The light is a large gradient: while it stands still it is drawn once and copied.
    if (!ensureLightCache()) {
        paintLight(painter, QRectF(area));
        return;
    }
    const double ratio = devicePixelRatioF();
    // Only the part that needs repainting is copied; the source rectangle is the same part, moved
    // to the area's origin and scaled to device pixels.
    const QRect dirty = event->rect().intersected(area);
    painter.drawPixmap(dirty, lightCache_, QRectF(QPointF(dirty.topLeft() - area.topLeft()) * ratio,
                                                  QSizeF(dirty.size()) * ratio));
}

// Depends only on light_ and the given area, so it serves both the cache and the page itself. At
// light_ = 0.5 the radius is 0.8 of the shorter side, 320 for an area of 400 × 644.
void HomePage::paintLight(QPainter& painter, const QRectF& area) const {
    painter.fillRect(area, pageBackground);
    const double shorter = std::min(area.width(), area.height());
    const double radius = (darkLight.radius + (litLight.radius - darkLight.radius) * light_) * shorter;
    // A tenth of the height above the middle: 322 - 64.4 = 257.6 for a height of 644.
    const QPointF centre(area.center().x(), area.center().y() - 0.2 * area.height() / 2);
    QRadialGradient gradient(centre, radius);
    for (size_t i = 0; i < darkLight.stops.size(); ++i) {
        // Both forms have rising stops, so the blended ones rise too; the second lies at 0.30 when
        // light_ is 0.5.
        const double stop = darkLight.stops[i] + (litLight.stops[i] - darkLight.stops[i]) * light_;
        gradient.setColorAt(stop, mix(darkLight.colors[i], litLight.colors[i], light_));
    }
    // Beyond the radius the gradient repeats its last colour. In the dark form that equals
    // pageBackground, so the light has no visible edge.
    painter.fillRect(area, gradient);
}
