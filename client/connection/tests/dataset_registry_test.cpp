// The datasets that use a connection: closing, reopening with a failure
// shown to the user, transaction bookkeeping, and detaching them all when
// the connection goes, even one that does not unregister itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/ui.h"
#include "vantor_connection.h"

namespace vantor {
namespace {

class FakeDataSet : public TVantorConnectionUser {
 public:
  FakeDataSet(TVantorConnection* connection, bool table, bool active, bool unregisters = true)
      : connection_(connection), table_(table), active_(active), unregisters_(unregisters) {
    connection_->AddDataSetToList(this);
  }
  // A dataset leaves the list of a connection it still uses when it goes.
  ~FakeDataSet() override {
    if (connection_) connection_->RemoveDataSetFromList(this);
  }
  bool Active() const override { return active_; }
  void Open() override {
    if (failOpen) throw EConnectionUserError("Tabelle gesperrt");
    active_ = true;
  }
  void Close() override { active_ = false; }
  bool IsTable() const override { return table_; }
  void UnlinkConnection() override {
    ++unlinked;
    if (unregisters_) connection_->RemoveDataSetFromList(this);
    connection_ = nullptr;
  }

  bool failOpen = false;
  int unlinked = 0;

 private:
  TVantorConnection* connection_;
  bool table_, active_, unregisters_;
};

TEST(DataSetRegistry, CloseReopenAndTransactions) {
  TVantorConnection connection;
  FakeDataSet open(&connection, true, true), query(&connection, false, true), closed(&connection, true, false),
      failing(&connection, true, false);
  failing.failOpen = true;

  connection.StartTransaction();
  EXPECT_EQ(connection.TransList().size(), 1u);  // the one open table
  EXPECT_EQ(streamText(connection.TransStream()), "000000000000000000000000");

  connection.CloseDataSets();
  EXPECT_FALSE(open.Active());
  EXPECT_FALSE(query.Active());

  std::vector<std::string> shown;
  const os::ui::Hooks kept = os::ui::installHooks(
      {[&](std::string_view, std::string_view text) { shown.emplace_back(text); }, nullptr, nullptr, nullptr, nullptr,
       nullptr});
  connection.OpenDataSets();
  os::ui::installHooks(kept);
  EXPECT_TRUE(open.Active());
  EXPECT_TRUE(closed.Active());
  EXPECT_FALSE(query.Active());  // queries are not reopened
  EXPECT_EQ(shown, std::vector<std::string>{"Tabelle gesperrt"});
}

TEST(DataSetRegistry, DestroyingTheConnectionDetachesEveryDataSet) {
  auto connection = std::make_unique<TVantorConnection>();
  FakeDataSet a(connection.get(), true, true), stubborn(connection.get(), true, true, false), b(connection.get(), false, false);
  connection.reset();
  EXPECT_EQ(a.unlinked, 1);
  EXPECT_EQ(stubborn.unlinked, 1);  // unlinked once, and the loop still ends
  EXPECT_EQ(b.unlinked, 1);
  EXPECT_FALSE(a.Active());
}

}  // namespace
}  // namespace vantor
