/*
 * Builds the introduction page and keeps its texts, region tile and links in step with the
 * providers it listens to. The constructor creates the widgets first and subscribes afterwards,
 * because the listeners fire at once and write to those widgets. User choices start detached tasks
 * that work on the container, and their results come back through the same listeners. The links
 * share one index from 0 to 3, which ties together the focus stops, the anchors in the label text
 * and linkTargets.
 */
#include "features/intro/widget/intro_page.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/model/region_presentation.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/uri_utils.h"
#include "core/widget/link_focus_stop.h"
#include "core/widget/logo_view.h"
#include "features/common/widget/general_pref_tiles.h"
#include "features/intro/intro_actions.h"
#include "features/intro/project_links.h"
#include "features/proxy/widget/ip_country_flag.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Caps both the content column and the width from which the logo's height is worked out.
constexpr int maxColumnWidth = 620;

// Touches only the container and never the page, so it can go on after the page is gone, but the
// container must outlive it.
QCoro::Task<void> pickRegion(platform::ProviderContainer& container) {
    const auto texts = dialog_support::textsOf(container);
    const QList<Region> regions{Region::ir, Region::cn, Region::ru, Region::af,
                                Region::id, Region::tr, Region::br, Region::other};
    auto picking = container.notifier(dialogNotifierProvider)
                       .showSettingPicker<Region>(
                           texts->pages().settings().routing().region(), regions,
                           container.read(ConfigOptions::region),
                           [texts](const Region& region) { return present(region, *texts); },
                           [&container] { platform::startDetached(container.notifier(ConfigOptions::region).reset()); },
                           {}, true);
    // Without a value the region stays as it is. Resetting goes through the separate callback
    // above, not through this result.
    const auto chosen = co_await picking;
    if (!chosen)
        co_return;
    auto choosing = intro::chooseRegion(container, *chosen);
    co_await choosing;
}

// The label does not open links by itself: QLabel then emits linkActivated, which the constructor
// routes to openLink. Links react to the mouse only, as the focus stops cover the keyboard.
QLabel* smallText(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

// The positions are a contract: stop i, the anchor written by renderLinks and openLink(i) all mean
// entry i here. Reordering this list alone would send links to the wrong pages.
std::array<QUrl, 4> IntroPage::linkTargets() {
    return {project_links::terms(), project_links::privacy(), project_links::repository(), project_links::license()};
}

IntroPage::IntroPage(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(u"intro"_s);
    const auto texts = dialog_support::textsOf(container);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Both scroll bars are hidden, so the content can still scroll but no bar takes width from the
    // column.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget;
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(16, 24, 16, 24);
    auto* columnHolder = new QWidget;
    columnHolder->setMaximumWidth(maxColumnWidth);
    auto* column = new QVBoxLayout(columnHolder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The column's stretch of 100 gives it all the width up to its maximum, and only the remainder
    // goes to the two spacers. On a page 1000 wide the margins leave 968, so the column gets 620
    // and each side 174.
    centring->addStretch();
    centring->addWidget(columnHolder, 100);
    centring->addStretch();
    scroll->setWidget(canvas);
    outer->addWidget(scroll, 1);

    logo_ = new LogoView(columnHolder);
    column->addWidget(logo_);
    banner_ = new QLabel(texts->intro().banner(), columnHolder);
    banner_->setObjectName(u"banner"_s);
    banner_->setAlignment(Qt::AlignCenter);
    banner_->setWordWrap(true);
    QFont bannerFont = banner_->font();
    bannerFont.setPointSizeF(bannerFont.pointSizeF() * 1.15);
    banner_->setFont(bannerFont);
    column->addWidget(banner_);
    column->addSpacing(8);

    // The callback runs followLanguage with the chosen locale, so that the region can follow the
    // language.
    column->addWidget(new LocalePrefTile(
        container, [&container](AppLocale locale) { platform::startDetached(intro::followLanguage(container, locale)); },
        columnHolder));
    region_ = new PrefTile(Glyph::place, texts->pages().settings().routing().region(), columnHolder);
    region_->setObjectName(u"regionTile"_s);
    // The language tile's flag view: the region's country, none for "other".
    auto* regionFlag = new IPCountryFlag(QString(), 40, 8);
    regionFlag->setObjectName(u"flag"_s);
    regionFlag->setFixedSize(40, 40);
    // Clicks on the flag fall through to the tile, which opens the region picker.
    regionFlag->setAttribute(Qt::WA_TransparentForMouseEvents);
    region_->setTrailing(regionFlag);
    column->addWidget(region_);
    // The immediate first call fills in the subtitle and the flag, which was created without a
    // country.
    subscriptions_.push_back(container.listen(
        ConfigOptions::region,
        [this, regionFlag](const Region& region) {
            region_->setSubtitle(present(region, *dialog_support::textsOf(container_)));
            regionFlag->setVisible(region != Region::other);
            regionFlag->setCountry(region == Region::other ? QString() : enumName(region));
        },
        {.fireImmediately = true}));
    connect(region_, &QAbstractButton::clicked, this, [&container] { platform::startDetached(pickRegion(container)); });
    column->addWidget(new EnableAnalyticsPrefTile(container, columnHolder));
    column->addSpacing(8);

    // Each link has an invisible focus stop, so the keyboard reaches it; the link turns green while focused.
    for (int i = 0; i < 4; ++i) {
        // The first callback redraws the links so that their colour follows the focus, and the
        // second opens the link of this index.
        stops_[std::size_t(i)] = new LinkFocusStop([this] { renderLinks(); }, [this, i] { openLink(i); }, columnHolder);
        stops_[std::size_t(i)]->setObjectName(QStringList{u"termsStop"_s, u"privacyStop"_s, u"githubStop"_s,
                                                          u"licenseStop"_s}[i]);
    }
    // Each stop sits next to what it stands for: stops 0 and 1 before the terms and the privacy
    // button, and stops 2 and 3 around the info text, which holds two links.
    column->addWidget(stops_[0]);
    terms_ = smallText(columnHolder);
    terms_->setObjectName(u"terms"_s);
    column->addWidget(terms_);
    column->addWidget(stops_[1]);
    privacy_ = material::button(texts->pages().about().privacyPolicy(), material::Kind::text, Glyph::privacyTip,
                                columnHolder);
    privacy_->setObjectName(u"privacy"_s);
    privacy_->setFocusPolicy(Qt::NoFocus); // its focus stop stands for it
    connect(privacy_, &QPushButton::clicked, this, [this] { openLink(1); });
    column->addWidget(privacy_, 0, Qt::AlignHCenter);
    column->addWidget(stops_[2]);
    info_ = smallText(columnHolder);
    info_->setObjectName(u"info"_s);
    column->addWidget(info_);
    column->addWidget(stops_[3]);
    column->addStretch();
    // The anchor is the index as text, so activating "2" calls openLink(2), the repository.
    for (auto* label : {terms_, info_})
        connect(label, &QLabel::linkActivated, this, [this](const QString& link) { openLink(link.toInt()); });

    // The bottom bar: Start at the trailing end.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 16);
    bar->addStretch();
    busy_ = new BusyIndicator(BusyIndicator::Shape::circle, this);
    busy_->setObjectName(u"starting"_s);
    busy_->hide();
    bar->addWidget(busy_);
    start_ = material::button(texts->common().start(), material::Kind::filled, Glyph::rocketLaunch, this);
    start_->setObjectName(u"start"_s);
    start_->setDefault(true);
    QFont startFont = start_->font();
    startFont.setPointSizeF(startFont.pointSizeF() * 1.1);
    start_->setFont(startFont);
    connect(start_, &QPushButton::clicked, this, &IntroPage::startApp);
    bar->addWidget(start_);
    outer->addLayout(bar);
    // A language chosen here loads its texts after the choice is stored: the page follows the text tree.
    subscriptions_.push_back(
        container.listen(translationsProvider, [this](const auto&...) { retranslate(); }, {.fireImmediately = true}));

    // The automatic region selection: once per run, whichever page is built first.
    const auto flags = container.read(introRunFlagsProvider);
    if (!flags->detectionStarted) {
        // Set before the task starts, so a page built while detection is still running does not
        // start it again.
        flags->detectionStarted = true;
        platform::startDetached(intro::autoSelectRegion(container));
    }
}

// The logo takes 0.4 of the page width, capped at the column's maximum: 200 high at a width of
// 500, and 248 at 620 or wider.
void IntroPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int side = int(0.4 * std::min(width(), maxColumnWidth));
    logo_->setFixedHeight(side);
}

// The region subtitle is set here as well, because the region listener does not react to a
// language change. The links are rendered anew since their text is part of the translated
// sentences.
void IntroPage::retranslate() {
    const auto texts = dialog_support::textsOf(container_);
    banner_->setText(texts->intro().banner());
    region_->setTitle(texts->pages().settings().routing().region());
    region_->setSubtitle(present(container_.read(ConfigOptions::region), *texts));
    privacy_->setText(texts->pages().about().privacyPolicy());
    start_->setText(texts->common().start());
    renderLinks();
}

void IntroPage::openLink(int index) {
    // The index may come from parsed anchor text, and a value outside 0 to 3 would read past the
    // array.
    if (index < 0 || index > 3)
        return;
    dialog_support::openLink(container_, linkTargets()[std::size_t(index)]);
}

// The translation functions place the links in their sentences by calling the builder with the
// link's words. Both labels are rebuilt whole, because the colour is part of the HTML.
void IntroPage::renderLinks() {
    const auto texts = dialog_support::textsOf(container_);
    // The links carry their stop's index as the anchor; the stop standing for a link colours it while focused.
    const auto link = [this](int index, int highlightStop) -> LinkBuilder {
        return [this, index, highlightStop](const QString& text) {
            const bool focused = stops_[std::size_t(highlightStop)] && stops_[std::size_t(highlightStop)]->hasFocus();
            // The link's words are escaped here, inside the finished anchor. The span's own
            // handler is empty, as activation arrives through linkActivated.
            return TextSpan::link(u"<a href=\""_s + QString::number(index) + u"\" style=\"color:"_s +
                                      (focused ? u"green"_s : u"blue"_s) + u";\">"_s + text.toHtmlEscaped() + u"</a>"_s,
                                  [] {});
        };
    };
    const auto html = [](const RichText& rich) {
        QString out;
        // Link spans already hold HTML and go in untouched, since escaping them again would show
        // the tags as text. Plain spans are escaped, so a "<" in a translation stays a character.
        for (const TextSpan& span : rich)
            out += span.isLink() ? span.text : span.text.toHtmlEscaped();
        return out;
    };
    terms_->setText(html(texts->intro().termsAndPolicyCaution(link(0, 0))));
    info_->setText(html(texts->intro().info(link(2, 2), link(3, 2))));
}

// The flag is shared with the task through a shared pointer, so it stays valid even if the page is
// destroyed before the task ends. While it is true, further presses do nothing.
void IntroPage::startApp() {
    if (*starting_)
        return;
    busy_->show();
    start_->setIcon(QIcon());
    platform::startDetached(intro::start(container_, starting_));
}
