/*
 * Maps each chain level to its translated texts and to a theme icon name. Both functions are plain
 * switches without state, so the texts follow whichever translations the caller passes in.
 */
#include "features/chain/model/chain_timeline_level.h"

#include "features/chain/model/chain_const.h"
#include "gen/translations.h"

ChainTimelineText present(ChainTimelineLevel level, const Translations& t) {
    const auto& levels = t.pages().settings().chain().levels();
    // There is no default label, so a compiler that checks enum switches can point here when a
    // level is added; a value outside the enum falls through to empty texts.
    switch (level) {
    case ChainTimelineLevel::app:
        return {levels.app().title(), levels.app().msg()};
    case ChainTimelineLevel::extraSecurity:
        return {levels.extraSecurity().title(), levels.extraSecurity().msg()};
    case ChainTimelineLevel::mainProfile:
        // ChainTimeline builds no message label for this level, so the empty string is not shown
        // there.
        return {levels.mainProfile().title(), QString()};
    case ChainTimelineLevel::unblocker:
        return {levels.unblocker().title(), levels.unblocker().msg()};
    case ChainTimelineLevel::filtering:
        return {levels.filtering().title(), levels.filtering().msg()};
    }
    return {};
}

QString icon(ChainTimelineLevel level) {
    switch (level) {
    case ChainTimelineLevel::app:
        return ChainConst::iconByPlatform();
    case ChainTimelineLevel::extraSecurity:
        return QStringLiteral("security-high");
    case ChainTimelineLevel::mainProfile:
        return QStringLiteral("network-wired");
    case ChainTimelineLevel::unblocker:
        // The theme's door: the hop that opens the way out.
        return QStringLiteral("system-log-out");
    case ChainTimelineLevel::filtering:
        return QStringLiteral("network-wireless");
    }
    return {};
}
