#pragma once

#include "features/proxy/keep_top/profile_proxies.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <kcore.pb.h>
#include <memory>
#include <optional>
#include <vector>

// The display name of a proxy type ("vless" gives "VLESS"); unknown types get an upper-case first letter.
QString protocolName(const QString& type);

enum class KeepTagsSort { profile, ping, download, upload };
enum class KeepTagsStatus { answering, paused };
// The facet a filter check leaves out.
enum class KeepTagsFacet { country, protocol, status };

// The delay a pick row goes by: the last test, else (untested) the delay the core sorts by, else 0.
qint64 pickDelayOf(const kcore::OutboundInfo& info);

// What a pick row shows of an outbound: without its resting and cached-speed marks, a resting one with the delay it
// goes by as its delay.
kcore::OutboundInfo pickRowInfo(const kcore::OutboundInfo& info);
// Whether a pick row shows its delay area: a loaded tag, unless it rests with no delay at all.
bool pickRowShowsDelay(const kcore::OutboundInfo& info, bool loaded);

// One entry of a facet menu.
struct FacetOption {
    QString key;
    int count = 0;

    bool operator==(const FacetOption&) const = default;
};

// The user's choices in the hand-picking dialog; replaced as a whole by every operation.
struct KeepTagsChoices {
    QStringList chosen;
    QString query;
    KeepTagsSort sort = KeepTagsSort::profile;
    QStringList countryPick;
    QStringList protocolPick;
    QList<KeepTagsStatus> statusPick{KeepTagsStatus::answering};
    bool showChosen = true;

    bool operator==(const KeepTagsChoices&) const = default;
};

// Everything the dialog shows, derived from the choices and the core's current group on every rebuild.
struct KeepTagsView {
    bool isLive = false;
    QStringList shown;
    QStringList chosenLive;
    QStringList shownLive;
    QStringList hiddenChosen;
    int pausedCount = 0;
    int answeringCount = 0;
    int asleepCount = 0;
    std::vector<FacetOption> protocolOptions;
    // Codes, then bundles ("+0", "+1"…), then "*".
    std::vector<FacetOption> countryOptions;
    QHash<QString, QStringList> bundleMembers;
};

// The selection model of the hand-picking dialog: its inputs (the profile's proxies, the saved tags), the user's
// choices and the live data of the running core. No widgets.
class KeepTagsModel {
public:
    KeepTagsModel(std::vector<ProxyEntry> entries, const QStringList& savedTags);

    const QStringList& allTags() const { return allTags_; }
    const KeepTagsChoices& choices() const { return choices_; }
    const KeepTagsView& view() const { return view_; }

    // A new group from the core (none when not connected); recomputes the view.
    void setGroup(std::shared_ptr<const kcore::OutboundGroup> group);
    // The live outbounds by tag, groups left out (the latest build's).
    const QHash<QString, const kcore::OutboundInfo*>& liveInfo() const { return live_; }
    std::shared_ptr<const kcore::OutboundGroup> group() const { return group_; }

    // The live info of a tag, or a placeholder named after the tag with its protocol as type.
    kcore::OutboundInfo info(const QString& tag) const;
    bool isLoaded(const QString& tag) const { return live_.contains(tag); }
    bool paused(const QString& tag) const;
    bool hasStatus(const QString& tag, KeepTagsStatus status) const;
    // A code, a bundle key ("+0") or "*" for no known country.
    QString countryEntry(const QString& tag) const;
    QString protocolOf(const QString& tag) const { return protocolOf_.value(tag); }
    bool passes(const QString& tag, std::optional<KeepTagsFacet> skip = std::nullopt) const;
    // The words a region option is found by: codes and their English names.
    QString countrySearchText(const QString& entry) const;
    // At most count tags of the list with a delay, fastest first.
    QStringList fastestOf(const QStringList& tags, int count = 10) const;
    // The loaded, never-tested tags that the answering filter would hide (what switching it on pings).
    QStringList untestedLoaded() const;

    // Operations: each replaces the choices and recomputes the view.
    void toggle(const QString& tag);
    void selectAll();
    void selectFastest();
    void clear();
    void setSort(KeepTagsSort sort);
    void setQuery(QString query);
    void setCountryPick(QStringList pick);
    void setProtocolPick(QStringList pick);
    // True when it switched answering on (the caller then pings).
    bool flipStatus(KeepTagsStatus status);
    void switchShowChosen();
    // The chosen tags in profile order.
    QStringList result() const;

private:
    void replace(KeepTagsChoices next);
    void rebuild();
    void sortShown(QStringList& shown) const;

    QStringList allTags_;
    QHash<QString, QString> protocolOf_;
    QHash<QString, int> orderOf_;
    KeepTagsChoices choices_;

    std::shared_ptr<const kcore::OutboundGroup> group_;
    QHash<QString, const kcore::OutboundInfo*> live_;
    QHash<QString, QString> countryCodes_;
    QHash<QString, QString> bundleOf_;
    QString trimmedQuery_;
    KeepTagsView view_;
};

// The colour of a delay on the hand-picking dialog: good below 800 ms, slow above 1499 ms, medium between.
QRgb pingColor(qint64 delay, bool dark);
