// The query bitmap and the program's saved bitmaps through the engine, on
// both drivers: combinations of bitmaps made at different record counts
// (a record past a bitmap's end is not in it), the key list of a few queried
// records under an order when another user changes a key, and random runs of
// queries, bit edits, combinations and appends against a model set.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

using Records = std::vector<int32_t>;

// Collects the record numbers the current order and query let through, from the top until end of
// file, so an active query or filter limits the list to its records.
Records walkForward() {
  Records out;
  for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) out.push_back(zr_RecNo());
  return out;
}

// Walks from the bottom up and stops at either end, then reverses the list so it can be compared
// directly with walkForward; a mismatch means stepping backwards skips or repeats records.
Records walkBackward() {
  Records out;
  for (zr_GoBottom(); !zr_Eof() && !zr_Bof(); zr_Skip(-1)) out.push_back(zr_RecNo());
  std::reverse(out.begin(), out.end());
  return out;
}

// Inclusive on both ends: range(15, 20) gives the six records 15 to 20, and a `from` above `to`
// gives an empty list.
Records range(int32_t from, int32_t to) {
  Records out;
  for (int32_t r = from; r <= to; ++r) out.push_back(r);
  return out;
}

// Takes `a` by value so the caller's list is left untouched and the concatenation can be returned.
Records joined(Records a, const Records& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class EngineQueryBitmaps : public BothDriversTest {
 protected:
  // The random runs switch additive queries on and off; passing null here sets the property back
  // so no later test starts with additive queries.
  void TearDown() override {
    zr_SysProp(ZR_SYSPROP_SET_ADDITIVE, nullptr);
    BothDriversTest::TearDown();
  }

  // ID N(6) and V N(3) with a tag on V; `rows` records, V from `value`.
  void create(const std::string& file, int16_t type, int rows, const std::function<int(int)>& value) {
    // `value` is called once per record, in record order, which lets the random runs fill their
    // model's values while the table is built.
    ASSERT_GT(zr_CreateNew(file.c_str(), "Q", type, 2), 0);
    zr_CreateField("ID", "N", 6, 0);
    zr_CreateField("V", "N", 3, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= rows; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", i);
      zr_PutLong("V", value(i));
    }
    ASSERT_NE(zr_Commit(), 0);
    // Building the tag makes it the controlling order, so the table is set back to natural order
    // (0) for the callers.
    ASSERT_GT(zr_IndexTag(nullptr, "V", "V", 0, 0, nullptr), 0);
    zr_SetOrder(0);
  }

  // Each new record's ID is its own record number; the appends are committed once, after the last
  // one.
  static void append(int count, int value) {
    for (int i = 0; i < count; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", zr_RecNo());
      zr_PutLong("V", value);
    }
    ASSERT_NE(zr_Commit(), 0);
  }
};

// Operations 2 to 4 are AND, OR and XOR of the query bitmap with the saved one, and 5 to 7 the
// same with the result negated. Records 21 to 60 count as outside the saved bitmap. For AND NOT,
// records 15 to 20 are in both bitmaps and are dropped, which leaves 1-14 and 21-60.
TEST_F(EngineQueryBitmaps, ARecordPastASavedBitmapsEndIsNotInIt) {
  struct Case {
    int16_t operation;
    Records visible;  // of 60 records: query 15-45, saved 1-20 made at 20 records
  };
  const Case cases[] = {
      {2, range(15, 20)},                                    // AND
      {3, range(1, 45)},                                     // OR
      {4, joined(range(1, 14), range(21, 45))},              // XOR
      {5, joined(range(1, 14), range(21, 60))},              // AND, NOT
      {6, range(46, 60)},                                    // OR, NOT
      {7, joined(range(15, 20), range(46, 60))},             // XOR, NOT
  };
  for (const int16_t type : kBothDrivers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "driver " << type << ", operation " << c.operation);
      create(path("lengths.dbf").string(), type, 20, [](int i) { return i; });
      // The saved bitmap is made while the table holds 20 records, so its length ends at 20 before
      // the 40 appends.
      const int16_t saved = zr_RYOFilterCreate();
      ASSERT_GT(saved, 0);
      for (int32_t r = 1; r <= 20; ++r) ASSERT_NE(zr_RYOFilterSetBit(saved, r, -1), 0);
      append(40, 7);
      for (int32_t r = 15; r <= 45; ++r) zr_SetQueryBit(r, -1);
      ASSERT_NE(zr_RYOFilterActivate(saved, c.operation), 0);
      EXPECT_EQ(walkForward(), c.visible);
      EXPECT_EQ(zr_QueryRecCount(), int32_t(c.visible.size()));
      // The other way round: the query is the shorter bitmap.
      const int16_t query = zr_RYOFilterCopy();
      ASSERT_GT(query, 0);
      ASSERT_NE(zr_RYOFilterActivate(saved, 1), 0);
      append(2, 8);  // 61 and 62: in neither bitmap
      ASSERT_NE(zr_RYOFilterActivate(query, 3), 0);
      // The OR should give the first combination's records plus 1 to 20, sorted and with
      // duplicates removed.
      Records expected = c.visible;
      for (int32_t r = 1; r <= 20; ++r) expected.push_back(r);
      std::sort(expected.begin(), expected.end());
      expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      EXPECT_EQ(walkForward(), expected);
      EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
      // Each case builds the table from scratch; both index extensions are removed because the
      // driver decides which index file exists.
      zr_CloseAll();
      std::filesystem::remove(path("lengths.dbf"));
      std::filesystem::remove(path("lengths.cdx"));
      std::filesystem::remove(path("lengths.nzr"));
    }
  }
}

// Three queried records of a hundred are walked through a key list the
// record count builds; another user's key change must reorder the walk.
TEST_F(EngineQueryBitmaps, AKeyListFollowsAnotherUsersKeyChange) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    const std::string file = path("keylist" + std::to_string(type) + ".dbf").string();
    // The other user sets record 20's key to 40 only when run() is called, which happens after the
    // query is made. A nonzero return names the step that failed. The longer lock timeout lets its
    // write wait for a lock instead of failing.
    OtherUser other([&] {
      if (zr_UseEx(file.c_str(), "Q", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) <= 0) return 3;
      zr_SetLockTimeout(20);
      if (!zr_Go(20) || !zr_PutLong("V", 40) || !zr_Commit()) return 4;
      zr_Close();
      return 0;
    });
    // Records 10, 20 and 30 hold the keys 10, 20 and 30, the others 500.
    create(file, type, 100, [](int i) { return i % 10 == 0 && i <= 30 ? i : 500; });
    // The table is closed and opened again shared so that the other user can open it at the same
    // time.
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_UseEx(file.c_str(), "Q", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL), 0);
    ASSERT_GT(zr_Query("V <= 30"), 0);
    ASSERT_NE(zr_SetOrder(1), 0);
    ASSERT_EQ(zr_QueryRecCount(), 3);
    ASSERT_EQ(walkForward(), (Records{10, 20, 30}));
    ASSERT_EQ(other.run(), 0);
    // Record 20 stays in the query even though 40 no longer meets V <= 30, because the bitmap is
    // not evaluated again. It moves to the end because its new key, 40, sorts after 30, and this
    // holds when walking backwards, when skipping from the top and after counting.
    EXPECT_EQ(walkForward(), (Records{10, 30, 20}));
    EXPECT_EQ(walkBackward(), (Records{10, 30, 20}));
    zr_GoTop();
    zr_Skip(2);
    EXPECT_EQ(zr_RecNo(), 20);
    EXPECT_EQ(zr_QueryRecCount(), 3);
    EXPECT_EQ(walkForward(), (Records{10, 30, 20}));
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    zr_CloseAll();
  }
}

// ---- Random runs against a model ---------------------------------------

// What the query of the table holds, kept as the engine's rules say.
struct QueryModel {
  // No query means every record is visible; an empty set means none is.
  std::vector<int> values;  // V of record r at [r - 1]
  std::optional<std::set<int32_t>> query;
  // The records of the last query alone: a bit edit after additive queries
  // starts again from them.
  std::optional<std::set<int32_t>> base;
  std::function<bool(int)> condition;  // what writes and appends follow, while the query has one
  // Keyed by the number the engine returned for each saved bitmap.
  std::map<int16_t, std::set<int32_t>> saved;

  int32_t count() const { return int32_t(values.size()); }
  std::set<int32_t> matching(const std::function<bool(int)>& test) const {
    std::set<int32_t> out;
    for (int32_t r = 1; r <= count(); ++r)
      if (test(values[size_t(r - 1)])) out.insert(r);
    return out;
  }
  // Additive with a query already set: the union is kept, and `base` holds this query's records
  // alone. Otherwise the query is replaced. For example, {1,2} followed by an additive query
  // finding {5} gives a query of {1,2,5} and a base of {5}.
  void setQuery(const std::function<bool(int)>& test, bool additive) {
    std::set<int32_t> found = matching(test);
    if (additive && query) {
      query->insert(found.begin(), found.end());
      base = std::move(found);
    } else {
      query = std::move(found);
      base.reset();
    }
    condition = test;
  }
  void clearQuery() {
    query.reset();
    base.reset();
    condition = nullptr;
  }
  // Follows the engine's rule that a bit edit after an additive query starts again from the last
  // query's own records. With the example above, turning on bit 7 gives {5,7}. Without any query,
  // the edit starts from an empty set.
  void setBit(int32_t r, bool on) {
    if (base) query = std::move(*base);
    base.reset();
    if (!query) query.emplace();
    on ? void(query->insert(r)) : void(query->erase(r));
  }
  // Operations 1 to 7 with saved bitmap n; the records 1..count take part.
  void combine(int16_t n, int16_t operation) {
    const std::set<int32_t>& s = saved.at(n);
    if (operation == 1) {
      query = s;
      base.reset();
      condition = nullptr;
      return;
    }
    std::set<int32_t> result;
    for (int32_t r = 1; r <= count(); ++r) {
      const bool a = query->count(r) != 0, b = s.count(r) != 0;
      // Operations 2 and 5 give a remainder of 2 (AND), 3 and 6 a remainder of 0 (OR), and 4 and 7
      // a remainder of 1 (XOR).
      bool in = operation % 3 == 2 ? a && b : operation % 3 == 0 ? a || b : a != b;
      if (operation >= 5) in = !in;
      if (in) result.insert(r);
    }
    query = std::move(result);
    base.reset();
  }
  // A record written or appended: its bit follows the query's condition.
  void written(int32_t r) {
    // With no query, or after operation 1, a write does not move any bit.
    if (!query || !condition) return;
    const bool in = condition(values[size_t(r - 1)]);
    // The record's bit is updated in both the query and, when present, the base, so a later bit
    // edit that starts from the base also sees the write.
    for (auto* set : {&*query, base ? &*base : nullptr}) {
      if (!set) continue;
      in ? void(set->insert(r)) : void(set->erase(r));
    }
  }
};

struct Condition {
  std::string text;
  std::function<bool(int)> test;
};

// The numbers are drawn from 0 to 9, the same range as the values, so each condition can match
// some records and miss others.
Condition randomCondition(std::mt19937& random) {
  const int a = int(random() % 10), b = int(random() % 10);
  switch (random() % 6) {
    case 0: return {"V = " + std::to_string(a), [=](int v) { return v == a; }};
    case 1: return {"V < " + std::to_string(a), [=](int v) { return v < a; }};
    case 2: return {"V >= " + std::to_string(a) + " .AND. V <> " + std::to_string(b), [=](int v) { return v >= a && v != b; }};
    case 3: return {"V = " + std::to_string(a) + " .OR. V = " + std::to_string(b), [=](int v) { return v == a || v == b; }};
    case 4: return {"V % 3 = " + std::to_string(a % 3), [=](int v) { return v % 3 == a % 3; }};  // no tag answers it
    default: return {"!(V > " + std::to_string(a) + ")", [=](int v) { return !(v > a); }};
  }
}

TEST_F(EngineQueryBitmaps, RandomRunsAgreeWithTheModel) {
  constexpr int kRounds = 20, kSteps = 100;
  for (const int16_t type : kBothDrivers) {
    for (int round = 0; round < kRounds; ++round) {
      // The seed depends only on the driver and the round, so a failing run repeats exactly and
      // its history can be replayed.
      std::mt19937 random(uint32_t(1000 * type + round));
      QueryModel model;
      const std::string file = path("model" + std::to_string(type) + "_" + std::to_string(round) + ".dbf").string();
      create(file, type, 40, [&](int) {
        model.values.push_back(int(random() % 10));
        return model.values.back();
      });
      std::string history;
      for (int step = 0; step < kSteps; ++step) {
        // The record is drawn from the count before the step. Cases 0 and 1 are both queries, so
        // queries come twice as often as each of the other steps.
        const int32_t r = int32_t(random() % uint32_t(model.count())) + 1;
        std::string done;
        switch (random() % 9) {
          case 0:
          case 1: {
            const Condition c = randomCondition(random);
            const bool additive = random() % 2;
            zr_SysProp(ZR_SYSPROP_SET_ADDITIVE, reinterpret_cast<void*>(intptr_t(additive)));
            // The order is chosen at random before the query, so the model's result must not
            // depend on whether the tag is active.
            zr_SetOrder(int16_t(random() % 2));
            zr_Query(c.text.c_str());
            model.setQuery(c.test, additive);
            done = std::string(additive ? "add " : "query ") + c.text;
            break;
          }
          case 2: {
            const bool on = random() % 3 != 0;
            zr_SetQueryBit(r, on ? -1 : 0);
            model.setBit(r, on);
            done = "bit " + std::to_string(r) + (on ? " on" : " off");
            break;
          }
          case 3: {
            int16_t n;
            if (model.query && random() % 2) {
              n = zr_RYOFilterCopy();
              model.saved[n] = *model.query;
            } else {
              n = zr_RYOFilterCreate();
              // A new saved bitmap is empty; indexing the map creates its empty set under the
              // engine's number.
              model.saved[n];
            }
            ASSERT_GT(n, 0);
            done = "save " + std::to_string(n);
            break;
          }
          case 4: {
            // A bit of a saved bitmap, or of the query bitmap itself (number
            // 0), which leaves the last query's own records as they are.
            if (model.saved.empty() || (model.query && random() % 4 == 0)) {
              // Without a query there is no query bitmap to edit, so this step does nothing and
              // records nothing.
              if (!model.query) break;
              const bool on = random() % 2 != 0;
              ASSERT_NE(zr_RYOFilterSetBit(0, r, on ? -1 : 0), 0);
              // Only the query changes, not `base`, which matches the engine keeping the last
              // query's own records.
              on ? void(model.query->insert(r)) : void(model.query->erase(r));
              done = "query bit " + std::to_string(r) + (on ? " on" : " off");
              break;
            }
            auto it = model.saved.begin();
            std::advance(it, random() % model.saved.size());
            const bool on = random() % 4 != 0;
            ASSERT_NE(zr_RYOFilterSetBit(it->first, r, on ? -1 : 0), 0);
            on ? void(it->second.insert(r)) : void(it->second.erase(r));
            done = "saved " + std::to_string(it->first) + " bit " + std::to_string(r);
            break;
          }
          case 5: {
            if (model.saved.empty()) break;
            auto it = model.saved.begin();
            std::advance(it, random() % model.saved.size());
            // Operations 2 to 7 combine with an existing query, so without one only the replacing
            // operation 1 is drawn.
            const int16_t operation = model.query ? int16_t(random() % 7 + 1) : 1;
            ASSERT_NE(zr_RYOFilterActivate(it->first, operation), 0);
            model.combine(it->first, operation);
            done = "combine " + std::to_string(it->first) + " by " + std::to_string(operation);
            break;
          }
          case 6: {
            const int n = int(random() % 4) + 1;
            for (int i = 0; i < n; ++i) {
              model.values.push_back(int(random() % 10));
              ASSERT_GT(zr_AppendBlank(), 0);
              zr_PutLong("V", model.values.back());
              // Each new record is committed on its own and passed to the model, which adds it to
              // the query when it meets the current condition.
              ASSERT_NE(zr_Commit(), 0);
              model.written(model.count());
            }
            done = "append " + std::to_string(n);
            break;
          }
          case 7: {
            model.values[size_t(r - 1)] = int(random() % 10);
            ASSERT_NE(zr_Go(r), 0);
            zr_PutLong("V", model.values[size_t(r - 1)]);
            ASSERT_NE(zr_Commit(), 0);
            model.written(r);
            done = "write " + std::to_string(r);
            break;
          }
          default:
            if (random() % 3 == 0) {
              zr_Query("");
              model.clearQuery();
              done = "clear";
            }
            break;
        }
        history += done + "; ";
        // Both ways, in natural order and through the tag, and counted.
        Records expected;
        // The expected records are listed in record order. Through the tag, the walk must have
        // non-decreasing values and is then sorted before the comparison.
        for (int32_t n = 1; n <= model.count(); ++n)
          if (!model.query || model.query->count(n)) expected.push_back(n);
        const int16_t order = int16_t(random() % 2);
        zr_SetOrder(order);
        ASSERT_EQ(zr_QueryRecCount(), int32_t(expected.size())) << history;
        Records forward = walkForward();
        ASSERT_EQ(walkBackward(), forward) << history;
        if (order == 1) {
          for (size_t i = 1; i < forward.size(); ++i)
            ASSERT_LE(model.values[size_t(forward[i - 1] - 1)], model.values[size_t(forward[i] - 1)]) << history;
          std::sort(forward.begin(), forward.end());
        }
        ASSERT_EQ(forward, expected) << history;
        if (model.query) {
          // The bit of the randomly drawn record is checked as well, so a wrong bit shows up even
          // when the walk happens to agree.
          ASSERT_EQ(zr_GetQueryBit(r) != 0, model.query->count(r) != 0) << history;
        }
        ASSERT_TRUE(codes().empty()) << history << ::testing::PrintToString(codes());
      }
      zr_CloseAll();
    }
  }
}

}  // namespace
}  // namespace mxe7_test
