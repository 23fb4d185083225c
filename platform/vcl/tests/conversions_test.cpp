// Text, number and date conversions of the fields, variants and format
// settings: what users type and what records hold must survive the trip.
#include <gtest/gtest.h>

#include "memory_dataset.h"
#include "vcl/date_time.h"
#include "vcl/numbers.h"
#include "vcl/string_list.h"
#include "vcl/variant.h"

namespace vcl_test {
namespace {

using namespace vcl;

TEST(DateTime, DayNumbersMatchTheProlepticCalendar) {
  struct Case {
    int y, m, d;
    int32_t dayNumber;  // Python's date(y, m, d).toordinal()
  };
  // Each date must map to its day number and decode back to the same year, month and day.
  const Case cases[] = {{1, 1, 1, 1},         {1899, 12, 30, 693594}, {1900, 3, 1, 693655},
                        {2000, 2, 29, 730179}, {2026, 4, 3, 739709},   {9999, 12, 31, 3652059}};
  for (const Case& c : cases) {
    const TDateTime value = EncodeDate(c.y, c.m, c.d);
    EXPECT_EQ(DateTimeToDayNumber(value), c.dayNumber) << c.y << "-" << c.m << "-" << c.d;
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    // Packing the date as one yyyymmdd integer reports each mismatch in a single readable value.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
  TDateTime unused = 0;
  // 2025 is not a leap year, and month 13 is refused.
  EXPECT_FALSE(TryEncodeDate(2025, 2, 29, unused));
  EXPECT_FALSE(TryEncodeDate(2026, 13, 1, unused));
}

TEST(DateTime, ShortDatesAndTwoDigitYearsFollowTheSettings) {
  TFormatSettings german;
  german.ShortDateFormat = "dd.MM.yyyy";
  german.DateSeparator = '.';
  german.TwoDigitYearEpoch = 1980;
  EXPECT_EQ(DateToStr(EncodeDate(2026, 4, 3), german), "03.04.2026");
  struct Case {
    const char* text;
    int epoch;
    const char* stored;  // yyyymmdd, or "" when refused
  };
  // Two-digit years follow the epoch: with 1980, 26 becomes 2026, 85 becomes 1985 and 79 becomes
  // 2079, while epoch 1930 places 35 at 1935.
  const Case cases[] = {{"03.04.2026", 1980, "20260403"}, {"3.4.26", 1980, "20260403"},
                        {"3.4.85", 1980, "19850403"},     {"3.4.79", 1980, "20790403"},
                        {"3.4.35", 1930, "19350403"},     {" 03.04.2026 ", 1980, "20260403"},
                        {"31.02.2026", 1980, ""},         {"03/04/2026", 1980, ""},
                        {"3.4", 1980, ""}};
  for (const Case& c : cases) {
    german.TwoDigitYearEpoch = c.epoch;
    TDateTime value = 0;
    const bool ok = TryStrToDate(c.text, value, german);
    // A refused text compares as the empty string against a stored value of "".
    EXPECT_EQ(ok ? DateToYyyymmdd(value) : std::string(), c.stored) << c.text << " epoch " << c.epoch;
  }
  EXPECT_EQ(YearInEpoch(26, 1980), 2026);
  EXPECT_EQ(YearInEpoch(80, 1980), 1980);
  // A four-digit year passes through unchanged.
  EXPECT_EQ(YearInEpoch(1926, 1980), 1926);
}

TEST(Numbers, TextsReadWithBlanksAroundAndWriteWithTheSeparator) {
  int64_t whole = 0;
  EXPECT_TRUE(TryStrToInt("42   ", whole));
  EXPECT_EQ(whole, 42);
  EXPECT_TRUE(TryStrToInt("  -7", whole));
  EXPECT_EQ(whole, -7);
  EXPECT_FALSE(TryStrToInt("4 2", whole));
  EXPECT_FALSE(TryStrToInt("", whole));

  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  double real = 0;
  EXPECT_TRUE(TryStrToFloat(" 1,5 ", real, comma));
  EXPECT_EQ(real, 1.5);
  // With a comma separator, a point is refused rather than read as a decimal.
  EXPECT_FALSE(TryStrToFloat("1.5", real, comma));
  EXPECT_EQ(FloatToStr(1234.5, comma), "1234,5");
  EXPECT_EQ(FloatToStr(0.1), "0.1");
  EXPECT_EQ(FloatToFixedText(1234.5, 2), "1234.50");
  EXPECT_EQ(FloatToFixedText(-0.001, 2), "0.00");
  // A point groups the thousands and a comma marks the decimals.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891, comma), "1.234.567,89");
}

// One appended record is exercised through every field kind, and Cancel at the end discards it.
TEST(Fields, ValuesConvertBetweenKindsOrRefuseClearly) {
  MemoryDataSet data;
  data.AddColumn("S", TFieldType::ftString, 5);
  data.AddColumn("I", TFieldType::ftSmallint);
  data.AddColumn("F", TFieldType::ftFloat);
  data.AddColumn("B", TFieldType::ftBoolean);
  data.AddColumn("D", TFieldType::ftDate);
  data.Open();
  data.Append();
  TField& s = data.FieldByName("S");
  TField& i = data.FieldByName("I");
  TField& f = data.FieldByName("F");
  TField& b = data.FieldByName("B");
  TField& d = data.FieldByName("D");

  s.SetAsString("abcdefgh");
  EXPECT_EQ(s.AsString(), "abcde") << "cut to the field's size";
  s.SetAsString("12");
  EXPECT_EQ(s.AsInteger(), 12);
  s.SetAsString("x");
  EXPECT_THROW(s.AsInteger(), EConvertError);

  i.SetAsString(" 42 ");
  EXPECT_EQ(i.AsInteger(), 42);
  // 40000 lies above the int16 maximum of 32767.
  EXPECT_THROW(i.SetAsInteger(40000), EDatabaseError) << "beyond 16 bits";
  EXPECT_THROW(i.SetAsString("4x"), EConvertError);
  // Blank text leaves the field null instead of storing zero.
  i.SetAsString("");
  EXPECT_TRUE(i.IsNull());

  // A string variant reaches the float field through its text parser.
  f.SetAsVariant(Variant("2.5"));
  EXPECT_EQ(f.AsFloat(), 2.5);
  static_cast<TFloatField&>(f).DisplayFormat = "0.00";
  EXPECT_EQ(f.DisplayText(), "2.50");

  for (const char* yes : {"T", "true", "Y"}) {
    b.SetAsString(yes);
    EXPECT_TRUE(b.AsBoolean()) << yes;
  }
  b.SetAsString("n");
  EXPECT_FALSE(b.AsBoolean());
  // "n" stores false, which is not null.
  EXPECT_FALSE(b.IsNull());
  EXPECT_THROW(b.SetAsString("maybe"), EConvertError);

  d.SetAsDateTime(EncodeDate(2026, 4, 3));
  int32_t day = 0;
  ASSERT_TRUE(d.GetData(&day));
  // A date field stores its raw day number, which is the same one the DayNumbers test expects for
  // this date.
  EXPECT_EQ(day, 739709);
  EXPECT_EQ(d.AsVariant(), Variant::FromDateTime(EncodeDate(2026, 4, 3)));
  data.Cancel();
}

TEST(Variant, ArraysAndConversions) {
  const Variant keys = Variant::FromArray({Variant("A"), Variant(3), Variant()});
  ASSERT_EQ(keys.ArrayLength(), 3u);
  EXPECT_EQ(keys[1].AsString(), "3");
  EXPECT_TRUE(keys[2].IsNull());
  EXPECT_EQ(keys[2].AsString(), "");
  // Index 3 lies past the array's length of three.
  EXPECT_THROW(keys[3], EConvertError);
  EXPECT_EQ(Variant(" 12 ").AsInteger(), 12);
  EXPECT_THROW(Variant("abc").AsFloat(), EConvertError);
  // True converts to -1.
  EXPECT_EQ(Variant(true).AsInteger(), -1);
}

TEST(StringList, ChangeEventWaitsForTheEndOfAnUpdate) {
  TStringList list;
  int changes = 0;
  list.OnChange = [&](TStringList&) { ++changes; };
  list.BeginUpdate();
  list.Add("one");
  list.Add("Two");
  list.EndUpdate();
  // Two Adds inside one bracket raise a single change.
  EXPECT_EQ(changes, 1);
  // IndexOf ignores case.
  EXPECT_EQ(list.IndexOf("TWO"), 1);
  // Mixed \r\n and \n endings split into three items.
  list.SetText("a\r\nb\nc");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list[2], "c");
}

}  // namespace
}  // namespace vcl_test
