/*
 * Checks that the proxy list reports a new group as the smallest set of row signals, and that
 * sorted groups place their rows correctly. The model tests set one group, attach signal spies,
 * set a second group and compare the signals with the rows that really differ. Spies are created
 * after the first group so that filling the empty model is not counted. The ShownGroup tests work
 * below the model: they check that rows point into the shared core message, and that reusing the
 * previous order gives the same result as sorting from scratch.
 */
#include "features/proxy/model/proxy_list_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The delay goes into the shown url_test_delay and not into sort_delay, and no sort is passed, so
// the rows are expected in the order they are listed here.
ProxiesGroup listGroupOf(std::initializer_list<std::pair<const char*, int>> items, const char* selected = "") {
    kcore::OutboundGroup group;
    group.set_tag("select");
    group.set_selected(selected);
    for (const auto& [tag, delay] : items) {
        auto* item = group.add_items();
        item->set_tag(tag);
        item->set_url_test_delay(delay);
    }
    return std::make_shared<const ShownGroup>(shareOutboundGroup(std::move(group)));
}

// Reads through data() and TagRole as a view would, so an order that is right inside but wrong
// through the roles is caught too.
QStringList rowsOf(const ProxyListModel& model) {
    QStringList tags;
    for (int row = 0; row < model.rowCount(); ++row)
        tags << model.data(model.index(row), ProxyListModel::TagRole).toString();
    return tags;
}

// Rows named by dataChanged signals, in order.
QList<int> changedRows(const QSignalSpy& spy) {
    // A signal carries a first and a last index, so a range from 0 to 2 is unfolded into 0, 1, 2.
    // A row announced twice appears twice, which makes the comparisons fail on repeated signals as
    // well.
    QList<int> rows;
    for (const auto& call : spy) {
        const auto from = call.at(0).value<QModelIndex>().row();
        const auto to = call.at(1).value<QModelIndex>().row();
        for (int row = from; row <= to; ++row)
            rows << row;
    }
    return rows;
}

// The three steps separate the causes of a repaint: a new delay, a moved selection and no
// difference at all. Each step clears the spy so that its rows are not mixed with the previous
// ones.
TEST(ProxyListModel, aNewGroupChangesOnlyTheRowsThatLookDifferent) {
    ProxyListModel model;
    model.setGroup(listGroupOf({{"a", 100}, {"b", 200}, {"c", 300}, {"d", 400}}, "a"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

    // Here b alone goes from 200 to 250, and b is row 1.
    model.setGroup(listGroupOf({{"a", 100}, {"b", 250}, {"c", 300}, {"d", 400}}, "a"));
    EXPECT_EQ(changedRows(changed), QList<int>{1});
    changed.clear();
    // No item differs from the previous group. Rows 0 and 2 must still be announced, since the
    // selection is a field of the group but is drawn on the rows.
    model.setGroup(listGroupOf({{"a", 100}, {"b", 250}, {"c", 300}, {"d", 400}}, "c"));
    EXPECT_EQ(changedRows(changed), (QList<int>{0, 2})) << "the choice moved from a to c";
    changed.clear();
    model.setGroup(listGroupOf({{"a", 100}, {"b", 250}, {"c", 300}, {"d", 400}}, "c"));
    EXPECT_TRUE(changed.isEmpty()) << "an equal group changes nothing";
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_TRUE(layout.isEmpty());
}

// The same outbounds under a sort by delay: changed delays only move rows, followed through their place in the
// core's group.
TEST(ProxyListModel, changedDelaysUnderADelaySortMoveRowsAndChangeOnlyTheirOwn) {
    // Both delay fields are set because they serve different ends: sort_delay decides the order,
    // while url_test_delay is the figure read back from the row.
    const auto sortedGroup = [](std::initializer_list<std::pair<const char*, int>> items) {
        kcore::OutboundGroup group;
        group.set_tag("select");
        for (const auto& [tag, delay] : items) {
            auto* item = group.add_items();
            item->set_tag(tag);
            item->set_url_test_delay(delay);
            item->set_sort_delay(delay);
        }
        return std::make_shared<const ShownGroup>(shareOutboundGroup(std::move(group)), ProxiesSort::delay,
                                                  std::nullopt);
    };
    ProxyListModel model;
    model.setGroup(sortedGroup({{"a", 100}, {"b", 200}, {"c", 300}, {"d", 400}}));
    // The delays already ascend, so c starts in row 2. A persistent index is needed here because a
    // plain one would keep its old row after the move.
    const QPersistentModelIndex c = model.index(2);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // With 300 dropping to 50, c passes a and b and goes from row 2 to row 0, while d keeps its
    // place.
    model.setGroup(sortedGroup({{"a", 100}, {"b", 200}, {"c", 50}, {"d", 400}}));
    EXPECT_EQ(rowsOf(model), (QStringList{"c", "a", "b", "d"}));
    EXPECT_EQ(layout.size(), 1);
    EXPECT_EQ(c.row(), 0) << "persistent indexes follow their outbound";
    // Row numbers in dataChanged are those after the move, so c is announced as 0. The rows of a
    // and b shifted but look the same, so they must not be announced.
    EXPECT_EQ(changedRows(changed), QList<int>{0});
    EXPECT_EQ(model.outbound(0).url_test_delay(), 50);
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
}

// One update mixes all the kinds of change, to show that they are split into separate signals and
// not answered with a reset, which would drop the views' persistent indexes.
TEST(ProxyListModel, comingGoingAndMovingOutboundsAreInsertsRemovesAndALayoutChange) {
    ProxyListModel model;
    model.setGroup(listGroupOf({{"a", 100}, {"b", 200}, {"c", 300}, {"d", 400}}));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const QPersistentModelIndex d = model.index(3);

    // b and c go, e comes, d moves to the front and changes its delay.
    model.setGroup(listGroupOf({{"d", 50}, {"a", 100}, {"e", 10}}));
    EXPECT_EQ(rowsOf(model), (QStringList{"d", "a", "e"}));
    // The assertion stops the test before at(0) would read an empty spy. The signal's arguments
    // are parent, first and last; b and c were neighbours, so one removal covering rows 1 to 2 is
    // expected, not two.
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 2);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(layout.size(), 1);
    EXPECT_EQ(d.row(), 0) << "persistent indexes follow their outbound";
    // Only d counts as changed, from 400 to 50. The row of a merely moved, and e is covered by its
    // insert.
    EXPECT_EQ(changedRows(changed), QList<int>{0});
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_EQ(model.outbound(0).url_test_delay(), 50);
}

TEST(ProxyListModel, rowsTellTheirOutboundAndTheGroupsChoice) {
    ProxyListModel model;
    model.setGroup(listGroupOf({{"a", 100}, {"b", 200}}, "b"));
    EXPECT_FALSE(model.data(model.index(0), ProxyListModel::SelectedRole).toBool());
    EXPECT_TRUE(model.data(model.index(1), ProxyListModel::SelectedRole).toBool());
    const auto* info = model.data(model.index(1), ProxyListModel::OutboundRole).value<const kcore::OutboundInfo*>();
    // A plain EXPECT would go on and dereference the null pointer in the next check.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->tag(), "b");
    // A null group is valid input and empties the model. The role hands out a raw pointer that
    // owns nothing, so info is read before its group is replaced.
    model.setGroup(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ProxyListModel, aRowWhoseItemChangedOnlyInWhatNoTileShowsStaysUnchanged) {
    // Starts from two equal items, then gives the first one its traffic and the second one its
    // delay, so a call can vary either field on its own.
    const auto shared = [](qint64 used, int delay) {
        kcore::OutboundGroup group;
        for (const char* tag : {"a", "b"}) {
            auto* item = group.add_items();
            item->set_tag(tag);
            item->set_url_test_delay(100);
        }
        group.mutable_items(0)->set_upload(used);
        group.mutable_items(1)->set_url_test_delay(delay);
        return std::make_shared<const ShownGroup>(shareOutboundGroup(std::move(group)));
    };
    ProxyListModel model;
    model.setGroup(shared(10, 100));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setGroup(shared(5000, 100));
    EXPECT_TRUE(changed.isEmpty()) << "a new fingerprint, but the traffic counters are not shown";
    // Traffic stays at 5000 this time, so the delay going from 100 to 250 is the one difference,
    // and it belongs to row 1.
    model.setGroup(shared(5000, 250));
    EXPECT_EQ(changedRows(changed), QList<int>{1});
}

// Items stay in the core's order c, a, b, and sorting arranges rows that refer to them. Comparing
// addresses instead of values proves that nothing was copied on the way.
TEST(ShownGroup, sortingAndAPickMoveRowsNotItems) {
    kcore::OutboundGroup group;
    group.set_selected("c");
    for (const auto& [tag, delay] : {std::pair{"c", 300}, {"a", 100}, {"b", 200}}) {
        auto* item = group.add_items();
        item->set_tag(tag);
        item->set_sort_delay(delay);
    }
    // The group is passed by copy because it is shared a second time below, to show that
    // fingerprints depend on content and not on the object.
    const auto shared = shareOutboundGroup(group);
    ASSERT_EQ(shared->fingerprints.size(), 3u);
    EXPECT_EQ(shareOutboundGroup(group)->fingerprints, shared->fingerprints) << "equal items, equal fingerprints";
    EXPECT_NE(shared->fingerprints[1], shared->fingerprints[2]);

    const ShownGroup byDelay(shared, ProxiesSort::delay, std::nullopt);
    ASSERT_EQ(byDelay.size(), 3);
    EXPECT_EQ(&byDelay.item(0), &shared->group.items(1)) << "a row points at the core's item";
    // Sorted by delay the rows are a, b, c, so the last row must carry the fingerprint of item 0,
    // which is c with 300.
    EXPECT_EQ(byDelay.rows()[2].fingerprint, shared->fingerprints[0]);
    // Picking returns a new ShownGroup and leaves the old one on "c". The order stays as well: row
    // 2 is still c. The shared message is untouched, so the new choice is kept beside it.
    const ShownGroup picked = byDelay.withSelected("a");
    EXPECT_EQ(picked.selected(), "a");
    EXPECT_EQ(byDelay.selected(), "c");
    EXPECT_EQ(&picked.item(2), &shared->group.items(0));
    EXPECT_EQ(picked.message().get(), &shared->group);
}

// The full sort serves as the reference: each case changes a group, places it once with the
// previous rows and once without, and expects identical rows. A new sort or a new field that
// affects the order should get a case here.
TEST(ShownGroup, placingOnlyTheChangedRowsGivesTheOrderOfAFullSort) {
    // Twelve outbounds with ties, untested delays, a group, a resting one and usage.
    kcore::OutboundGroup base;
    base.set_tag("select");
    // The ties are intended: 300 occurs for t0, t3 and t9, and 120 for t2 and t7. An incremental
    // placement that breaks ties differently from the full sort would be found by them.
    const int delays[] = {300, 0, 120, 300, 90, 0, 450, 120, 60, 300, 800, 200};
    for (int i = 0; i < 12; ++i) {
        auto* item = base.add_items();
        item->set_tag("t" + std::to_string(i));
        item->set_sort_delay(delays[i]);
        item->set_upload((i * 7) % 5);
        item->set_is_group(i == 6);
        item->set_resting(i == 3);
    }
    const auto delay = [](int i, int value) {
        // Captured by value because the function is stored in the table and runs after delay has
        // returned. The round is added in, so delay(0, 50) sets 90 in the first round and 130 in
        // the second, and both rounds have something to move.
        return [i, value](kcore::OutboundGroup& g, int round) {
            g.mutable_items(i)->set_sort_delay(value + round * 40);
        };
    };
    using Change = std::function<void(kcore::OutboundGroup&, int)>;
    const struct {
        const char* what;
        ProxiesSort sort;
        std::vector<Change> changes;
        // The user's pick (held where it was picked) and whether the previous group is that pick just made.
        std::optional<PickedSlot> picked;
        bool justPicked = false;
    } cases[] = {
        {"delays move", ProxiesSort::delay, {delay(0, 50), delay(4, 0), delay(9, 120), delay(11, 1000)}, {}},
        {"nothing changed", ProxiesSort::delay, {}, {}},
        {"an outbound becomes a group and one falls asleep",
         ProxiesSort::delay,
         {[](kcore::OutboundGroup& g, int round) { g.mutable_items(2)->set_is_group(round % 2 == 0); },
          [](kcore::OutboundGroup& g, int round) { g.mutable_items(5)->set_resting(round % 2 == 0); }},
         {}},
        {"usage moves", ProxiesSort::usage,
         {[](kcore::OutboundGroup& g, int round) { g.mutable_items(8)->set_upload(9 + round); }},
         {}},
        {"by name nothing moves", ProxiesSort::name, {delay(1, 70)}, {}},
        {"a held pick stays while rows around it move", ProxiesSort::delay, {delay(7, 10), delay(8, 900), delay(2, 5)},
         PickedSlot{5, QStringLiteral("t7")}, false},
        {"a pick just made", ProxiesSort::delay, {delay(10, 20), delay(4, 700)}, PickedSlot{6, QStringLiteral("t0")},
         true},
        {"unsorted keeps a held pick", ProxiesSort::unsorted, {delay(3, 10)}, PickedSlot{0, QStringLiteral("t9")},
         false},
        {"other outbounds", ProxiesSort::delay,
         {[](kcore::OutboundGroup& g, int) { g.mutable_items(4)->set_tag("renamed"); }},
         {}},
    };
    for (const auto& each : cases) {
        // A fresh copy per case, so that changes do not leak from one case into the next.
        auto group = base;
        if (each.picked)
            group.set_selected(each.picked->tag.toStdString());
        // For a pick just made, the first group is built without the held slot: at that moment the
        // row stands where the sort put it.
        auto shown = std::make_shared<const ShownGroup>(shareOutboundGroup(group), each.sort,
                                                        each.justPicked ? std::nullopt : each.picked);
        if (each.justPicked) {
            // The pick is shown where it was tapped; the core reports it with the next group.
            const auto tag = each.picked->tag.toStdString();
            // Guards the table itself: the slot written there has to be the place where the sort
            // really shows that tag. If the delays above are edited, this tells which slot is out
            // of date.
            ASSERT_EQ(shown->item(each.picked->position).tag(), tag) << each.what;
            shown = std::make_shared<const ShownGroup>(shown->withSelected(tag));
        }
        // Two rounds: the second one starts from a group that was itself placed row by row.
        for (int round = 1; round <= 2; ++round) {
            for (const auto& change : each.changes)
                change(group, round);
            const auto next = shareOutboundGroup(group);
            // Only the same outbounds in the same places are placed row by row.
            bool sameOutbounds = true;
            // Each row remembers the index of its item in the core's group, so the tags are
            // compared at that index. In the case that renames t4 this is false in round 1 and
            // true in round 2, when both groups already hold "renamed".
            for (const auto& row : shown->rows())
                sameOutbounds = sameOutbounds && row.item->tag() == next->group.items(row.source).tag();
            auto core = ShownGroup(next).rows();
            // An empty result means the old order could not be reused. That is a normal outcome,
            // and the constructor below must then still match the full sort.
            EXPECT_EQ(resortOutbounds(core, shown->rows(), -1, group.selected(), each.sort, each.picked).has_value(),
                      sameOutbounds)
                << each.what << ", round " << round;
            const ShownGroup placed(next, each.sort, each.picked, shown.get());
            const ShownGroup sorted(next, each.sort, each.picked);
            ASSERT_EQ(placed.size(), sorted.size()) << each.what;
            for (int row = 0; row < placed.size(); ++row) {
                // Addresses within the same message are compared, so two outbounds with equal
                // delays in swapped places are noticed too.
                EXPECT_EQ(&placed.item(row), &sorted.item(row)) << each.what << ", round " << round << ", row " << row;
                // The row keeps its own resting flag, which must agree with the item also when the
                // order was reused.
                EXPECT_EQ(placed.rows()[row].resting, placed.item(row).resting()) << each.what << ", row " << row;
            }
            shown = std::make_shared<const ShownGroup>(placed);
        }
    }
}

} // namespace
