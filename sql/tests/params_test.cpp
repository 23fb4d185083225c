// Typed parameters, their conversions, and the reference scan of SQL text.
#include <gtest/gtest.h>

#include "convert_error.h"
#include "params.h"

namespace mxesql {
namespace {

TEST(SqlParams, ParseSqlReplacesReferencesOutsideQuotes) {
  struct Case {
    const char* sql;
    const char* expected;
    std::vector<std::string> names;
  } cases[] = {
      {"SELECT * FROM t WHERE a = :p1 AND b = ':x'", "SELECT * FROM t WHERE a = \x01 AND b = ':x'", {"p1"}},
      {"SELECT a::b FROM t", "SELECT a:b FROM t", {}},
      {"WHERE a = :'my name' AND b = 1", "WHERE a = \x01 AND b = 1", {"my name"}},
      {"WHERE a = :`x y`", "WHERE a = \x01", {"x y"}},
      {"WHERE a = :last", "WHERE a = \x01", {"last"}},
      {"WHERE a = :p=1 OR b IN (:q,:q)", "WHERE a = \x01 OR b IN (\x01,\x01)", {"p=1", "q", "q"}},
      {"WHERE a = `:x` AND b = \":y\"", "WHERE a = `:x` AND b = \"\x01", {"y\""}},
      {"WHERE a = :p\r\nAND b = :q;", "WHERE a = \x01\r\nAND b = \x01;", {"p", "q"}},
  };
  for (const auto& c : cases) {
    TKdbParams params;
    // Each :name outside quotes becomes the byte 0x01, and one parameter is added per reference in
    // order, so repeats such as :q twice give two entries. "::" collapses to one colon and adds
    // none. A name quoted with ' or ` is taken whole, and an unquoted name includes characters
    // such as =.
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.expected) << c.sql;
    std::vector<std::string> names;
    for (int32_t i = 0; i < params.GetCount(); ++i) {
      names.push_back(params.GetItem(i)->Name);
      // Every parameter the scan creates gets DataType 1.
      EXPECT_EQ(params.GetItem(i)->DataType, 1);
    }
    EXPECT_EQ(names, c.names) << c.sql;
  }
  TKdbParams kept;
  kept.CreateParam(2, "old");
  kept.ParseSQL("a = :x", false);
  // With false, a text with one reference leaves the list at one parameter.
  EXPECT_EQ(kept.GetCount(), 1);
}

TEST(SqlParams, TypedConversions) {
  TKdbParams params;
  TKdbParam* i32 = params.AddParam(2, "i", 1);
  // A new parameter is null until a setter runs; the third argument shows up as Kind.
  EXPECT_TRUE(i32->GetIsNull());
  EXPECT_EQ(i32->Kind, 1);
  i32->SetAsFloat(-2.7);
  // A float is truncated toward zero: -2.7 gives -2.
  EXPECT_EQ(i32->GetAsInteger(), -2);
  EXPECT_FALSE(i32->GetIsNull());
  i32->SetAsLargeInt(0x100000005LL);
  // Only the low 32 bits are kept: 0x100000005 gives 5.
  EXPECT_EQ(i32->GetAsInteger(), 5);
  i32->SetAsInteger(-7);
  EXPECT_EQ(i32->GetAsLargeInt(), -7);
  EXPECT_THROW(i32->SetAsString("12x"), EConvertError);
  // The failed string setter throws EConvertError and keeps the previous value -7.
  EXPECT_EQ(i32->GetAsString(), "-7");  // unchanged by the failed setter
  // 1e20 lies outside the 32-bit range, so the setter throws.
  EXPECT_THROW(i32->SetAsFloat(1e20), EConvertError);

  TKdbParam* i64 = params.CreateParam(3, "l");
  i64->SetAsString("-9000000000");
  EXPECT_EQ(i64->GetAsLargeInt(), -9000000000LL);
  // Reading a type 3 value as an integer gives its low 32 bits, as the double cast spells out.
  EXPECT_EQ(i64->GetAsInteger(), static_cast<int32_t>(static_cast<uint32_t>(-9000000000LL)));
  // It meets floats in comparisons and arithmetic, so it reads as one too.
  EXPECT_EQ(i64->GetAsFloat(), -9000000000.0);
  i64->SetAsFloat(-2.7);
  EXPECT_EQ(i64->GetAsLargeInt(), -2);

  TKdbParam* dbl = params.CreateParam(5, "d");
  dbl->SetAsString("1.5");
  EXPECT_EQ(dbl->GetAsString(), "1.5");
  dbl->SetAsFloat(-3.99);
  EXPECT_EQ(dbl->GetAsInteger(), -3);

  TKdbParam* cur = params.CreateParam(4, "c");
  cur->SetAsString("12.3456");
  // Currency is held as an integer scaled by 10000: 12.3456 gives 123456.
  EXPECT_EQ(cur->GetAsCurrency(), 123456);
  EXPECT_EQ(cur->GetAsString(), "12.3456");

  TKdbParam* b = params.CreateParam(6, "b");
  b->SetAsString("yes");
  // Only a true word counts as true: "yes" reads as false, while "tRuE" matches regardless of case
  // and reads back as "True".
  EXPECT_FALSE(b->GetAsBoolean());
  b->SetAsString("tRuE");
  EXPECT_EQ(b->GetAsString(), "True");

  TKdbParam* dt = params.CreateParam(9, "dt");
  dt->SetAsDateTime(36892.75);
  // The string form of type 9 shows the date only, so the .75 fraction of 36892.75 is not shown.
  EXPECT_EQ(dt->GetAsString(), "1/1/2001");
  dt->SetAsString("2/3/2001");
  // 2/3/2001 is 36892 + 31 + 2 = 36925.
  EXPECT_EQ(dt->GetAsDateTime(), 36925.0);
  EXPECT_THROW(dt->GetAsDate(), EGeneralError);
  // Type 9 refuses GetAsDate with EGeneralError and refuses a string that carries a time with
  // EConvertError.
  EXPECT_THROW(dt->SetAsString("2/3/2001 10:00"), EConvertError);

  TKdbParam* g = params.CreateParam(14, "g");
  g->SetAsString("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  // A GUID reads back wrapped in single quotes.
  EXPECT_EQ(g->GetAsString(), "'{6B29FC40-CA47-1067-B31D-00DD010662DA}'");
  g->Clear();
  EXPECT_TRUE(g->GetIsNull());
  // Clear sets the null flag but leaves the old text readable.
  EXPECT_EQ(g->GetAsString(), "'{6B29FC40-CA47-1067-B31D-00DD010662DA}'");
  EXPECT_THROW(g->SetAsString("{not a guid}"), EConvertError);

  TKdbParam* blob = params.CreateParam(12, "bl");
  // Creating type 12 gives DataType 11.
  EXPECT_EQ(blob->DataType, 11);
  const char bytes[] = {'a', 0, 'b'};
  blob->SetBlobData(bytes, 3);
  // The blob keeps all 3 bytes, including the embedded NUL.
  EXPECT_EQ(blob->GetAsBlob(), std::string(bytes, 3));
  blob->Clear();
  EXPECT_TRUE(blob->GetIsNull());
  EXPECT_EQ(blob->GetAsBlob(), "");

  TKdbParam* s = params.CreateParam(10, "s");
  EXPECT_EQ(s->DataType, 1);
  // Type 10 gets DataType 1 and refuses to be read as an integer.
  EXPECT_THROW(s->GetAsInteger(), EGeneralError);
}

TEST(SqlParams, GermanSettingsAreUsedForDatesAndNumbers) {
  FormatSettings german;
  german.decimalSeparator = ',';
  german.shortDateFormat = "dd.mm.yyyy";
  // Settings given to the list apply to the parameters it creates, for both parsing and
  // formatting.
  TKdbParams params(german);
  TKdbParam* d = params.CreateParam(7, "d");
  d->SetAsString("31.12.2000");
  EXPECT_EQ(d->GetAsDate(), 36891.0);
  EXPECT_EQ(d->GetAsString(), "31.12.2000");
  TKdbParam* f = params.CreateParam(5, "f");
  f->SetAsString("2,5");
  EXPECT_EQ(f->GetAsFloat(), 2.5);
  EXPECT_EQ(f->GetAsString(), "2,5");
}

TEST(SqlParams, ListLookups) {
  TKdbParams params;
  params.CreateParam(1, "Name");
  params.CreateParam(2, "NAME");
  params.CreateParam(3, "other");
  // Name lookup ignores case and takes the first match, index 0.
  EXPECT_EQ(params.IndexOf("name"), 0);
  EXPECT_EQ(params.FindParam("OTHER")->DataType, 3);
  EXPECT_EQ(params.FindParam("none"), nullptr);
  EXPECT_THROW(params.ParamByName("none"), EGeneralError);
  // GetItem(1) is "NAME", but removal goes by name, so "Name" at index 0 is the one removed and
  // the type 2 entry moves to index 0.
  params.RemoveParam(params.GetItem(1));  // removes the first of that name
  EXPECT_EQ(params.GetCount(), 2);
  EXPECT_EQ(params.GetItem(0)->DataType, 2);
  // Types 0, 8, 13 and 15 are refused with EGeneralError, and no entry is left behind.
  for (int type : {0, 8, 13, 15}) EXPECT_THROW(params.CreateParamOfType(static_cast<uint8_t>(type)), EGeneralError);
  EXPECT_EQ(params.GetCount(), 2);
}

}  // namespace
}  // namespace mxesql
