/*
 * Exercises the list of export jobs together with the signals it sends, since views depend on both
 * agreeing. Spies count the signals while the tests add, remove, replace and update jobs, also
 * with bad indexes and unknown ids. Calls that change a single job report its index, bulk removals
 * and replacements send one reset, and removals that match nothing stay silent.
 */
#include "app/export/export_queue_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
ExportItem job(const std::string& id, const std::string& path = "clip.qvxc") {
    ExportItem item;
    item.id = id;
    item.filePath = path;
    return item;
}

struct Spies {
    // A spy records from its construction on, so a test that builds Spies after filling the model
    // leaves the setup signals out of the counts.
    explicit Spies(ExportQueueModel& m)
        : added(&m, &ExportQueueModel::ItemAdded),
          addedMany(&m, &ExportQueueModel::ItemsAdded),
          removed(&m, &ExportQueueModel::ItemRemoved),
          updated(&m, &ExportQueueModel::ItemUpdated),
          reset(&m, &ExportQueueModel::ModelReset) {}
    int total() const {
        return added.count() + addedMany.count() + removed.count() + updated.count() + reset.count();
    }
    QSignalSpy added, addedMany, removed, updated, reset;
};
}  // namespace

TEST(ExportQueueModel, AddAndIds) {
    ExportQueueModel model;
    Spies spies(model);
    model.AddItems({});
    EXPECT_EQ(spies.total(), 0);
    model.AddItems({job("a"), job("b")});
    model.AddItems({job("c"), job(""), job("e")});
    ASSERT_EQ(spies.addedMany.count(), 2);
    // The signal carries the first new index and the number of jobs: two were there already, so
    // the second batch reports 2 and 3.
    EXPECT_EQ(spies.addedMany.at(1).at(0).toInt(), 2);
    EXPECT_EQ(spies.addedMany.at(1).at(1).toInt(), 3);
    ExportItem generated;
    // Index 3 is the job that was added with an empty id; the model must have given it one.
    ASSERT_TRUE(model.GetItem(3, generated));
    EXPECT_EQ(generated.id.size(), 36u);  // a UUID without braces
    EXPECT_EQ(generated.id.find('{'), std::string::npos);
    model.AddItem(job("f"));
    EXPECT_EQ(spies.added.at(0).at(0).toInt(), 5);
    EXPECT_EQ(model.Size(), 6);
}

TEST(ExportQueueModel, Removal) {
    ExportQueueModel model;
    model.AddItems({job("a"), job("b"), job("c")});
    Spies spies(model);
    // Indexes 5 and -3 are out of range and the repeated 1 counts once, so only "b" goes. Removing
    // twice at 1 would take "c" as well.
    EXPECT_EQ(model.RemoveItems({5, 1, 1, -3}), 1);
    EXPECT_EQ(spies.reset.count(), 1);
    EXPECT_EQ(model.GetItems()[1].id, "c");
    EXPECT_EQ(model.RemoveItems({7, -1}), 0);
    EXPECT_EQ(model.RemoveItemsByIds({"", "zzz"}), 0);
    model.RemoveItemById("");
    model.RemoveItemById("zzz");
    model.RemoveItem(9);
    EXPECT_EQ(spies.total(), 1);

    model.ReplaceAll({job("x"), job("dup"), job("y"), job("dup")});
    EXPECT_EQ(spies.reset.count(), 2);
    // Ids may repeat. Removal by a single id takes the first match, index 1, while
    // RemoveItemsByIds below takes both remaining ones.
    model.RemoveItemById("dup");
    EXPECT_EQ(spies.removed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(model.Size(), 3);
    model.AddItem(job("dup"));
    EXPECT_EQ(model.RemoveItemsByIds({"dup", ""}), 2);
    EXPECT_EQ(model.Size(), 2);
    model.Clear();
    // Clearing an empty model still sends a reset: the removal by ids made it three, and the two
    // clears make it five.
    model.Clear();
    EXPECT_EQ(spies.reset.count(), 5);
    model.ReplaceAll({});
    EXPECT_EQ(spies.reset.count(), 6);
}

TEST(ExportQueueModel, UpdateAndGet) {
    ExportQueueModel model;
    model.AddItem(job("a"));
    Spies spies(model);
    // An update replaces the whole job, id included. An empty id is filled with a new one rather
    // than keeping "a".
    model.UpdateItem(0, job(""));
    EXPECT_EQ(spies.updated.count(), 1);
    ExportItem item = job("keep");
    EXPECT_TRUE(model.GetItem(0, item));
    EXPECT_FALSE(item.id.empty());
    EXPECT_NE(item.id, "a");
    model.UpdateItem(3, job("b"));
    EXPECT_EQ(spies.updated.count(), 1);
    ExportItem untouched = job("untouched");
    // A failed read must leave the caller's job untouched.
    EXPECT_FALSE(model.GetItem(-1, untouched));
    EXPECT_EQ(untouched.id, "untouched");
}

TEST(ExportQueueModel, SlotsMayCallBackIntoTheModel) {
    ExportQueueModel model;
    int seen = -1;
    // The slot runs inside AddItem. Reading 1 shows that the job is stored before the signal goes
    // out; sending it while holding a non-recursive lock that Size() also takes would hang here.
    QObject::connect(&model, &ExportQueueModel::ItemAdded, [&](int) { seen = model.Size(); });
    model.AddItem(job("a"));
    EXPECT_EQ(seen, 1);
}
