/*
 * Builds the routing page: a region chip and a rules menu in the header, pinned options, then the
 * list of route rules with a floating add button. User actions go to a notifier, and the widgets
 * change when the subscription reports the new value, so the stored state leads and the view
 * follows. MenuOptionRow knows only indexes into its labels; the page maps them to enum values and
 * back. The rule list is refilled from the rules notifier and the region option whenever either
 * changes.
 */
#include "features/settings/pages/routing_options_page.h"

#include "core/model/region_presentation.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/dialog_route.h"
#include "core/theme/widget/material_controls.h"
#include "core/widget/glyph_label.h"
#include "features/route_rules/rules_notifier.h"
#include "features/route_rules/widget/rule_tile.h"
#include "features/settings/data/config_options.h"
#include "features/settings/model/settings_rows_logic.h"
#include "features/settings/widget/leading_label.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/region_flag.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "gen/translations.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using C = ConfigOptions;

namespace {

// How long a row explains its value after a choice, counted from the latest change.
constexpr auto descriptionShownFor = std::chrono::seconds(8);
// This is the order in the menu, with the catch-all region last.
const QList<Region> regionsInMenu{Region::ir, Region::cn, Region::ru, Region::af,
                                  Region::id, Region::tr, Region::br, Region::other};

// One region has a flag code of its own; for the others the name at the enum value's index serves
// as the code, so names and values must stay in the same order.
QString flagCode(Region region) {
    if (region == Region::ir)
        return u"ir-shir"_s;
    return QString::fromLatin1(EnumNames<Region>::names[static_cast<size_t>(region)]);
}

// Gives -1 for a value that is not offered, which setCurrent() shows as an empty value with
// nothing checked.
template <typename E> int indexIn(const QList<E>& values, E value) {
    return int(values.indexOf(value));
}

} // namespace

// --- MenuOptionRow ---

MenuOptionRow::MenuOptionRow(platform::ProviderContainer& container, Spec spec, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , spec_(std::move(spec)) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(56);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 12, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(4);
    auto* title = new LeadingLabel(spec_.title, this);
    title->setObjectName(u"title"_s);
    titleLine->addWidget(title);
    if (!spec_.helpText.isEmpty()) {
        auto* help = new QToolButton(this);
        help->setObjectName(u"help"_s);
        help->setAutoRaise(true);
        help->setIcon(AppIcons::icon(Glyph::infoOutline));
        help->setIconSize(QSize(18, 18));
        help->setToolTip(spec_.helpTitle);
        help->setAccessibleName(spec_.helpTitle);
        connect(help, &QToolButton::clicked, this, [this] {
            // The title is optional in the dialog, so an empty one is passed as absent and not as
            // an empty heading.
            CustomAlertDialogArgs args{spec_.helpTitle.isEmpty() ? std::nullopt : std::optional(spec_.helpTitle),
                                       spec_.helpText};
            platform::startDetached(
                container_.notifier(dialogNotifierProvider).show<bool>(DialogView::of(std::move(args))));
        });
        titleLine->addWidget(help);
    }
    titleLine->addStretch();
    texts->addLayout(titleLine);
    subtitle_ = new LeadingLabel(QString(), this);
    subtitle_->setObjectName(u"description"_s);
    subtitle_->setWordWrap(true);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    // The description stays hidden until the user picks something; a value set from outside only
    // changes its text.
    subtitle_->setVisible(false);
    texts->addWidget(subtitle_);
    layout->addLayout(texts, 1);

    dropDown_ = new QToolButton(this);
    dropDown_->setObjectName(u"value"_s);
    dropDown_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mirrorDropDown();
    dropDown_->setIcon(AppIcons::icon(Glyph::arrowDropDown));
    dropDown_->setAutoRaise(true);
    // The button is a mere display of the value. Mouse events pass through it to the row, whose
    // release handler opens the menu, so the whole row behaves as one target.
    dropDown_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropDown_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(dropDown_);

    menu_ = new QMenu(this);
    // The label's position is the row's only identity for a choice. It is captured by value and
    // handed to the confirm and selection callbacks.
    for (int i = 0; i < spec_.labels.size(); ++i) {
        auto* action = menu_->addAction(spec_.labels[i], this, [this, i] { choose(i); });
        action->setCheckable(true);
    }
    recentlyChanged_ = new QTimer(this);
    recentlyChanged_->setSingleShot(true);
    recentlyChanged_->setInterval(descriptionShownFor);
    connect(recentlyChanged_, &QTimer::timeout, this, [this] { subtitle_->setVisible(false); });
    setFocusPolicy(Qt::StrongFocus);
}

// With the text beside the icon, Qt puts the icon first in the reading direction. Reversing the
// button's direction moves the arrow behind the value, in left-to-right rows as well as
// right-to-left ones.
void MenuOptionRow::mirrorDropDown() {
    // The arrow follows the value's text: the button runs against the row's direction.
    dropDown_->setLayoutDirection(layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
}

// The button has an explicit direction and no longer inherits the row's, so it must be turned by
// hand when the language's direction changes.
void MenuOptionRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        mirrorDropDown();
    QWidget::changeEvent(event);
}

// Called when the stored value is reported, not when a menu entry is tapped. An index outside the
// labels clears the value, the description and all check marks.
void MenuOptionRow::setCurrent(int index) {
    current_ = index;
    const bool known = index >= 0 && index < spec_.labels.size();
    dropDown_->setText(known ? spec_.labels[index] : QString());
    const auto actions = menu_->actions();
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(i == index);
    // The list of descriptions may be shorter than the labels; a value without one gets an empty
    // text.
    subtitle_->setText(known && index < spec_.descriptions.size() ? spec_.descriptions[index] : QString());
    // The description's time restarts when the value changes.
    if (recentlyChanged_->isActive())
        recentlyChanged_->start();
}

void MenuOptionRow::choose(int index) {
    platform::startDetached(choosing(index));
}

// Asks first if the row has a confirm function, then shows the description and passes the choice
// on. A refusal leaves the timer, the description and the option untouched.
QCoro::Task<void> MenuOptionRow::choosing(int index) {
    // The row can be destroyed while the question is open. The guarded pointer turns null then,
    // and the members below must not be touched.
    QPointer<MenuOptionRow> self(this);
    if (spec_.confirm) {
        auto asking = spec_.confirm(index);
        if (!co_await asking || !self)
            co_return;
    }
    // The timer runs before the choice is passed on, so the setCurrent() that follows finds it
    // active and restarts it. The eight seconds thus count from the new value's arrival.
    recentlyChanged_->start();
    subtitle_->setVisible(true);
    if (spec_.onSelected)
        spec_.onSelected(index);
}

QString MenuOptionRow::description() const {
    return subtitle_->text();
}

bool MenuOptionRow::showsDescription() const {
    // Asks relative to the row, so the answer is right even while the row's page is not on screen.
    return subtitle_->isVisibleTo(this);
}

void MenuOptionRow::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the row cancels the tap, as with a button. The menu opens under the value
    // and popup() returns at once.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        menu_->popup(dropDown_->mapToGlobal(QPoint(0, dropDown_->height())));
}

// --- RegionChip ---

RegionChip::RegionChip(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(u"regionChip"_s);
    setFixedHeight(32);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const auto texts = dialog_support::textsOf(container);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 4, 1);
    layout->setSpacing(0);
    // Starts without a code; the subscription at the end of the constructor sets the flag.
    flag_ = new RegionFlag(QString(), 30, 7, this, true);
    layout->addWidget(flag_);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(texts->pages().settings().routing().region(), this));
    auto* arrow = new GlyphLabel(Glyph::arrowDropDown, 20, IconRole::onSurfaceVariant, this);
    layout->addWidget(arrow);
    menu_ = new QMenu(this);
    menu_->setObjectName(u"regionMenu"_s);
    for (Region region : regionsInMenu) {
        // A temporary flag widget is drawn into a picture for the menu's icon and is gone at the
        // end of each turn of the loop.
        RegionFlag flag(flagCode(region), 24, 6);
        auto* action = menu_->addAction(QIcon(flag.grab()), settings_rows::withoutTrailingCode(present(region, *texts)),
                                        this, [this, region] {
                                            platform::startDetached(container_.notifier(C::region).update(region));
                                        });
        action->setCheckable(true);
        // show() finds the entry to check by this number, so it does not depend on the menu's
        // order.
        action->setData(static_cast<int>(region));
    }
    // Must come last, because it calls show() at once, which needs the flag and the filled menu.
    subscription_ = container.listen(C::region, [this](Region region) { show(region); }, {.fireImmediately = true});
}

void RegionChip::show(Region region) {
    flag_->setCode(flagCode(region));
    setToolTip(presentName(region, *dialog_support::textsOf(container_)));
    // Every entry is set, not only the chosen one, since Qt toggles a checkable entry on a click
    // and the entries are not in an exclusive group.
    for (QAction* action : menu_->actions())
        action->setChecked(action->data().toInt() == static_cast<int>(region));
}

void RegionChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        menu_->popup(mapToGlobal(QPoint(0, height())));
}

void RegionChip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        menu_->popup(mapToGlobal(QPoint(0, height())));
        return;
    }
    // Other keys go to the base class, which leaves them unhandled so that the parent can use
    // them.
    QWidget::keyPressEvent(event);
}

void RegionChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen outline(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
    outline.setWidthF(1);
    painter.setPen(outline);
    // A pen one unit wide is centred on its path, so the outline is moved in by half a unit. In a
    // chip 100 wide it runs from 0.5 to 99.5 and is not clipped at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// --- RoutingOptionsPage ---

RoutingOptionsPage::RoutingOptionsPage(platform::ProviderContainer& container, std::optional<QString> routeRule,
                                       QWidget* parent)
    : OptionPage(container, u"routingOptionsPage"_s, parent) {
    buildPage();
    // A rule share link opened as a deep link: asked and imported once, after the page's first frame.
    if (routeRule) {
        // The payload is copied because the constructor's argument is gone when the timer fires.
        // With the page as context, the call is dropped if the page is destroyed first.
        QTimer::singleShot(0, this, [this, payload = *routeRule] {
            platform::startDetached(container_.notifier(rulesNotifierProvider).importRulesFromDeepLink(payload));
        });
    }
}

void RoutingOptionsPage::build() {
    auto& container = container_;
    const auto t = texts();
    const auto& routing = t->pages().settings().routing();
    setTitle(routing.title());
    actions()->addWidget(new RegionChip(container, this));
    addRulesMenu();
    addPinnedOptions();

    model_ = new RuleListModel(t, content());
    list_ = new RuleListView(container, model_, content());
    // The rules lie on the page itself, not on a field of their own.
    list_->setFrameShape(QFrame::NoFrame);
    list_->viewport()->setAutoFillBackground(false);
    column()->addWidget(list_);
    // The model only asks for a move. The rules notifier carries it out, and the new order comes
    // back through the subscription below. An exception is stopped here because it must not pass
    // through Qt's event handling.
    connect(model_, &RuleListModel::reorderRequested, this, [this](int from, int to) {
        try {
            container_.notifier(rulesNotifierProvider).reorder(from, to);
        } catch (...) {
            // Logged by the store.
        }
    });
    // Refills the model from both sources and makes the list as tall as its rules. If the rules
    // cannot be read the list is shown empty, still with room for the button.
    const auto showRules = [this] {
        try {
            model_->setRules(container_.read(rulesNotifierProvider).rules, container_.read(C::region));
        } catch (...) {
            model_->setRules({}, container_.read(C::region));
        }
        // The list ends with room for the add button under the last rule.
        list_->setFixedHeight(model_->contentHeight() + 88);
    };
    keep(container.listen(rulesNotifierProvider, [showRules](const RouteRuleList&) { showRules(); },
                          {.fireImmediately = true}));
    // Needs no immediate call: the subscription above has already filled the list with the current
    // region.
    keep(container.listen(C::region, [showRules](const Region&) { showRules(); }));

    // The button belongs to the page and not to content(), so one from an earlier build would
    // remain beside the new one. On the first build the pointer is null and this does nothing.
    delete add_;
    auto* add = material::button(QString(), material::Kind::filled, Glyph::add, this);
    add->setObjectName(u"addRule"_s);
    add->setToolTip(routing.routeRule().add());
    add->setAccessibleName(routing.routeRule().add());
    // Its height of 56 and the distance of 16 from the bottom take 72 of the 88 that showRules
    // adds below the last rule, which leaves a gap of 16.
    add->setFixedSize(56, 56);
    add->setIconSize(QSize(24, 24));
    connect(add, &QPushButton::clicked, this, [this] {
        // Without a router there is nowhere to go and the click does nothing. The word "new"
        // stands in the place of a rule's order id.
        if (platform::Router* router = container_.read(appRouterNotifierProvider))
            platform::startDetached(router->goNamed(u"rule"_s, {{u"orderId"_s, u"new"_s}}));
    });
    // The member has to be set first, since placeAddButton() works on it.
    add_ = add;
    placeAddButton();
    // A child added to a window that is already visible stays hidden until it is shown.
    add_->show();
}

void RoutingOptionsPage::resizeEvent(QResizeEvent* event) {
    OptionPage::resizeEvent(event);
    // The button is in no layout, so nothing else moves it. build() has to have set it by now, as
    // there is no test for null here.
    placeAddButton();
}

void RoutingOptionsPage::changeEvent(QEvent* event) {
    OptionPage::changeEvent(event);
    // A direction change can arrive before build() has made the button, hence the test.
    if (event->type() == QEvent::LayoutDirectionChange && add_)
        placeAddButton();
}

void RoutingOptionsPage::placeAddButton() {
    // The add button floats at the bottom trailing corner.
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - add_->width() - 16;
    // On a page of 400 by 600 the button, 56 square, goes to 328, 528; right to left it goes to
    // 16, 528. raise() keeps it above the page's content.
    add_->move(x, height() - add_->height() - 16);
    add_->raise();
}

void RoutingOptionsPage::addRulesMenu() {
    const auto t = texts();
    const auto& options = t->pages().settings().routing().routeRule().options();
    auto* more = material::iconButton(Glyph::moreVert, t->common().showMore(), this);
    menu_ = new QMenu(more);
    menu_->setObjectName(u"rulesMenu"_s);
    // Takes the notifier's method as a pointer, so the entries differ only in text, name and
    // operation. The notifier is fetched at the click, not when the menu is built.
    const auto add = [this](const QString& text, const char* name, auto operation) {
        auto* action = menu_->addAction(text, this, [this, operation] {
            auto& store = container_.notifier(rulesNotifierProvider);
            platform::startDetached((store.*operation)());
        });
        action->setObjectName(QString::fromLatin1(name));
    };
    add(options.import_().clipboard(), "importClipboard", &RulesNotifier::importRulesFromClipboard);
    add(options.import_().file(), "importFile", &RulesNotifier::importRulesFromJsonFile);
    menu_->addSeparator();
    add(options.export_().clipboard(), "exportClipboard", &RulesNotifier::exportJsonToClipboard);
    add(options.export_().file(), "exportFile", &RulesNotifier::saveRulesAsJsonFile);
    menu_->addSeparator();
    // Unlike the entries above this one runs at once and not as a detached task, so its exceptions
    // have to be caught in the handler.
    auto* reset = menu_->addAction(options.reset(), this, [this] {
        try {
            container_.notifier(rulesNotifierProvider).resetRules();
        } catch (...) {
            // Logged by the store; the list stays.
        }
    });
    reset->setObjectName(u"resetRules"_s);
    more->setObjectName(u"rulesMenuButton"_s);
    more->setMenu(menu_);
    more->setPopupMode(QToolButton::InstantPopup);
    actions()->addWidget(more);
}

void RoutingOptionsPage::addPinnedOptions() {
    const auto t = texts();
    const auto& routing = t->pages().settings().routing();
    // Ties one enum option to a menu row in both directions: a choice updates the option, and the
    // option's report sets the row's current index. The new value therefore appears in the row
    // only after the option has taken it.
    auto addMenuOption = [&]<typename E>(const PreferencesNotifier<E, QString>::Provider& option, QList<E> values,
                                          QString title, QString helpTitle, QString helpText,
                                          std::function<QCoro::Task<bool>(int)> confirm) {
        MenuOptionRow::Spec spec{std::move(title), std::move(helpTitle), std::move(helpText), {}, {}, std::move(confirm),
                                 {}};
        // Labels and descriptions are filled in the order of the values, so one index means the
        // same entry in all three lists.
        for (E value : values) {
            spec.labels << present(value, *t);
            spec.descriptions << describe(value, *t);
        }
        // The values are copied, as the argument is gone when the user chooses. The option is kept
        // by address, so it must outlive the row.
        spec.onSelected = [this, option = &option, values](int index) {
            platform::startDetached(container_.notifier(*option).update(values[index]));
        };
        auto* row = new MenuOptionRow(container_, std::move(spec), content());
        row->setObjectName(option.name());
        keep(container_.listen(
            option, [row, values](const E& value) { row->setCurrent(indexIn(values, value)); },
            {.fireImmediately = true}));
        column()->addWidget(row);
        addDivider(16);
    };
    // The enum type is named outright because it cannot be deduced from the provider's nested type
    // or from a braced list.
    addMenuOption.template operator()<BalancerStrategy>(
        C::balancerStrategy,
        {BalancerStrategy::roundRobin, BalancerStrategy::consistentHash, BalancerStrategy::stickySession},
        routing.balancerStrategy().title(), {}, {}, {});
    addMenuOption.template operator()<DefaultProxy>(C::defaultProxy,
                                                    {DefaultProxy::lowest, DefaultProxy::balance, DefaultProxy::first},
                                                    routing.defaultProxy().title(), {}, {}, {});
    auto* resolve = switchPreferenceRow(container_, C::resolveDestination, Glyph::dns, routing.resolveDestination(),
                                        content());
    resolve->setNoIcon();
    column()->addWidget(resolve);
    addDivider(16);
    // The same list serves the menu and the confirm function, so the index passed to confirm picks
    // the value the user tapped.
    const QList<IPv6Mode> modes{IPv6Mode::ipv4Only, IPv6Mode::preferIPv4, IPv6Mode::preferIPv6};
    // The captures live in the function stored with the row and not in the coroutine's own frame.
    // The row may be gone when the dialog is answered, so nothing captured may be used after that
    // wait.
    auto confirm = [this, modes, t](int index) -> QCoro::Task<bool> {
        // A change that needs no question counts as confirmed, and the row goes on without a
        // dialog.
        if (!settings_rows::ipv6ChangeNeedsConfirmation(container_.read(C::ipv6Mode), modes[index]))
            co_return true;
        const auto& texts = t->pages().settings().routing();
        auto asking = container_.notifier(dialogNotifierProvider)
                          .showConfirmation(texts.ipv6RouteTurnOnTitle(), texts.ipv6RouteHelp(), std::nullopt,
                                            texts.ipv6RouteTurnOn());
        co_return co_await asking;
    };
    addMenuOption.template operator()<IPv6Mode>(C::ipv6Mode, modes, routing.ipv6Route(), routing.ipv6RouteHelpTitle(),
                                                routing.ipv6RouteHelp(), confirm);
    addDivider(0, 3);
}
