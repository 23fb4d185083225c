// Typed key values on orders of their type: a date, a truth value and a
// number are sought and ranged as the engine's orders hold them, whatever
// the program's date format, through FindKey, FindNearest, GotoKey (the
// key typed into the dataset), SetRange and the typed range bounds, on a
// local table and through the stand-in server alike.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server_fixture.h"
#include "vcl/format_settings.h"

namespace vantor_test {
namespace {

using namespace vantor;
using vcl::Variant;

const std::vector<FieldSpec> kVisits = {
    {"NAME", "C", 10, 0}, {"BORN", "D", 8, 0}, {"ACTIVE", "L", 1, 0}, {"PRICE", "N", 8, 2}};
const std::vector<std::vector<std::string>> kVisitsRows = {
    {"anna", "19850412", "F", "12.5"}, {"bert", "20100517", "T", "3.25"}, {"carl", "20190101", "F", "99.99"}};

class TypedKeys : public ServerTableTest {
 protected:
  void SetUp() override {
    ServerTableTest::SetUp();
    createTable("visits.dbf", kVisits, kVisitsRows, {{"BORN", "BORN"}, {"ACTIVE", "ACTIVE"}, {"PRICE", "PRICE"}});
    startServer();
  }
};

Variant date(int year, int month, int day) { return Variant::FromDateTime(vcl::EncodeDate(year, month, day)); }

std::string walked(TVantorTable& t) {
  std::string seen;
  for (t.First(); !t.Eof(); t.Next()) seen += t.FieldByName("NAME").AsString() + ",";
  return seen;
}

// Each order with a value of its type that only bert holds, the same value
// typed into the key field, a range and the records it holds.
struct KeyCase {
  const char* order;
  Variant bert;
  std::function<void(vcl::TField&)> typeBert;
  Variant low, high;
  const char* inRange;
  Variant nearBert;  // a value no record holds, whose next greater key is bert's
};

const KeyCase kKeyCases[] = {
    {"BORN", date(2010, 5, 17), [](vcl::TField& f) { f.SetAsDateTime(vcl::EncodeDate(2010, 5, 17)); },
     date(2000, 1, 1), date(2019, 1, 1), "bert,carl,", date(2001, 2, 3)},
    {"ACTIVE", Variant(true), [](vcl::TField& f) { f.SetAsBoolean(true); }, Variant(true), Variant(true), "bert,",
     Variant()},
    {"PRICE", Variant(3.25), [](vcl::TField& f) { f.SetAsFloat(3.25); }, Variant(3.0), Variant(12.5), "bert,anna,",
     Variant(3.0)},
};

TEST_F(TypedKeys, ATypedValueFindsItsRecordAndRangesHoldIt) {
  // The program's date format and decimal separator, German first.
  const struct Settings {
    const char* format;
    char separator;
    char decimal;
  } formats[] = {{"dd.MM.yyyy", '.', ','}, {"MM/dd/yyyy", '/', '.'}, {"yyyy-MM-dd", '-', '.'}};
  for (const bool server : {false, true}) {
    for (const Settings& format : formats) {
      vcl::FormatSettings().ShortDateFormat = format.format;
      vcl::FormatSettings().DateSeparator = format.separator;
      vcl::FormatSettings().DecimalSeparator = format.decimal;
      for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(std::string(c.order) + ", " + format.format + (server ? ", server" : ", local"));
        TVantorTable& t = server ? serverTable("visits.dbf", c.order) : localTable("visits.dbf", c.order);
        const auto on = [&] { return t.FieldByName("NAME").AsString(); };
        t.Last();
        EXPECT_TRUE(t.FindKey(c.bert));
        EXPECT_EQ(on(), "bert");
        t.Last();
        t.SetKey();
        c.typeBert(t.FieldByName(c.order));
        EXPECT_TRUE(t.GotoKey());
        EXPECT_EQ(on(), "bert");
        if (!c.nearBert.IsNull()) {
          t.Last();
          t.FindNearest(c.nearBert);
          EXPECT_EQ(on(), "bert");
        }
        t.SetRange(c.low, c.high);
        EXPECT_EQ(walked(t), c.inRange);
        t.CancelRange();
        t.SetRangeStart();
        c.typeBert(t.FieldByName(c.order));
        t.SetRangeEnd();
        c.typeBert(t.FieldByName(c.order));
        t.ApplyRange();
        EXPECT_EQ(walked(t), "bert,");
        t.CancelRange();
        t.Close();
      }
    }
  }
}

}  // namespace
}  // namespace vantor_test
