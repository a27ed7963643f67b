/*
 * Builds the dialog that shows which packages were added and removed before the user goes on to
 * share them. The constructor lays everything out once from its arguments and from values read out
 * of the container, so nothing shown here follows later changes. Each package becomes a row under
 * its section heading, inside a scroll area between a fixed top and a fixed bottom. A click on the
 * button closes the dialog and hands copies of the two lists to a detached coroutine, which
 * carries on without the dialog.
 */
#include "features/app_based_routing/widget/app_list_share_modal.h"

#include "async/detached.h"
#include "core/model/region_presentation.h"
#include "core/preferences/preferences.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "features/app_based_routing/notifier/app_list.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Fractions of the parent window's height: a window 1000 pixels high keeps the dialog between 600
// and 900.
constexpr double openShare = 0.6;
constexpr double largestShare = 0.9;
constexpr Glyph genericAppGlyph = static_cast<Glyph>(0xe859);

// A package that is missing from apps still gets its row: the generic glyph stands in for the
// icon, and the package name fills both text lines.
QWidget* shareRow(const QString& package, const QHash<QString, AppPackageInfo>& apps, qreal ratio, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(u"shareRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 4, 24, 4);
    layout->setSpacing(12);
    auto* icon = new QLabel(row);
    icon->setFixedSize(32, 32);
    const auto app = apps.constFind(package);
    QPixmap picture;
    // The order matters: the iterator may be dereferenced only after the comparison with cend, and
    // loadFromData returns false for bytes it cannot decode, which leads to the generic glyph as
    // well.
    if (app != apps.cend() && !app->icon.isEmpty() && picture.loadFromData(app->icon)) {
        // Scaled in device pixels and then tagged with the ratio, so the picture stays sharp at 32
        // logical pixels: a ratio of 1.5 gives 48 device pixels. A picture that is not square
        // keeps its proportions within that side.
        const int side = qRound(32 * ratio);
        picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
    } else {
        picture = AppIcons::icon(genericAppGlyph).pixmap(QSize(32, 32), ratio);
    }
    icon->setPixmap(picture);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel(app != apps.cend() && !app->name.isEmpty() ? app->name : package, row);
    // QLabel guesses the format by default, so an app name that contains markup would be rendered
    // as rich text instead of being shown literally.
    name->setTextFormat(Qt::PlainText);
    auto* id = new QLabel(package, row);
    id->setTextFormat(Qt::PlainText);
    id->setForegroundRole(QPalette::PlaceholderText);
    QFont small = id->font();
    // Relative to the inherited font, so 10 points become 8.5.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    id->setFont(small);
    texts->addWidget(name);
    texts->addWidget(id);
    layout->addLayout(texts, 1);
    return row;
}

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(u"shareSection"_s);
    label->setForegroundRole(QPalette::Highlight);
    label->setContentsMargins(24, 16, 24, 4);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

// The coroutine takes the owner by value: its frame then keeps the AppList alive until sharing
// ends, when the dialog and the click handler may be long gone.
QCoro::Task<void> shareThrough(std::shared_ptr<AppList> owner, QStringList addedPackages, QStringList removedPackages) {
    auto sharing = owner->shareOnGithub(std::move(addedPackages), std::move(removedPackages));
    co_await sharing;
}

} // namespace

AppListShareModal::AppListShareModal(const AppListShareModalArgs& args, platform::ProviderContainer& container,
                                     QWidget* window)
    : QDialog(window) {
    setObjectName(u"appListShareModal"_s);
    const auto t = dialog_support::textsOf(container);
    const auto& share = t->pages().settings().routing().appBasedRouting().share();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 16);
    column->setSpacing(0);

    auto* title = dialog_support::titleLabel(share.title(), this);
    title->setContentsMargins(24, 12, 24, 0);
    column->addWidget(title);
    const Region region = container.read(ConfigOptions::region);
    const AppProxyMode mode = container.read(Preferences::perAppProxyMode);
    auto* where = new QLabel(presentName(region, *t) + u" · "_s + present(mode, *t), this);
    where->setObjectName(u"shareContext"_s);
    where->setForegroundRole(QPalette::PlaceholderText);
    where->setContentsMargins(24, 4, 24, 8);
    column->addWidget(where);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Created without a parent because setWidget below passes ownership to the scroll area.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Without a parent window the row icons are drawn at ratio 1, and the height limits at the end
    // are left out.
    const qreal ratio = window ? window->devicePixelRatioF() : 1.0;
    // An empty list leaves out its heading too, so no section appears with a count of zero.
    if (!args.added.isEmpty()) {
        rows->addWidget(sectionHeading(share.added(args.added.size()), list));
        for (const auto& package : args.added)
            rows->addWidget(shareRow(package, args.apps, ratio, list));
    }
    if (!args.removed.isEmpty()) {
        rows->addWidget(sectionHeading(share.removed(args.removed.size()), list));
        for (const auto& package : args.removed)
            rows->addWidget(shareRow(package, args.apps, ratio, list));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows.
    rows->addStretch(1);
    scroll->setWidget(list);
    // Only the scroll area stretches; the title, the note and the button stay in view however long
    // the list is.
    column->addWidget(scroll, 1);

    auto* note = new QHBoxLayout;
    note->setContentsMargins(24, 12, 24, 12);
    note->setSpacing(12);
    auto* globe = new QLabel(this);
    globe->setPixmap(AppIcons::icon(Glyph::publicGlobe).pixmap(QSize(20, 20), devicePixelRatioF()));
    globe->setAlignment(Qt::AlignTop);
    note->addWidget(globe);
    auto* whereText = new QLabel(share.where(), this);
    whereText->setWordWrap(true);
    whereText->setForegroundRole(QPalette::PlaceholderText);
    note->addWidget(whereText, 1);
    column->addLayout(note);

    auto* action = material::button(share.action(), material::Kind::filled, Glyph::openInNew, this);
    action->setObjectName(u"continueOnGithub"_s);
    auto* actionRow = new QHBoxLayout;
    actionRow->setContentsMargins(24, 0, 24, 0);
    actionRow->addWidget(action);
    column->addLayout(actionRow);
    // The lists are copied because args is a reference that need not outlive the constructor. The
    // container is captured by reference and must outlive the dialog. The mode is read again at
    // the click, so it is the current one that goes to AppList.
    connect(action, &QPushButton::clicked, this, [this, &container, added = args.added, removed = args.removed] {
        close();
        auto owner = std::make_shared<AppList>(container, container.read(Preferences::perAppProxyMode));
        platform::startDetached(shareThrough(owner, added, removed));
    });

    if (window) {
        setMinimumHeight(int(window->height() * openShare));
        setMaximumHeight(int(window->height() * largestShare));
    }
}
