// FoxPro's binary fields: texts read into their bytes and written from
// them, at the limits of each form, and numbers refused where a form or the
// type asked for cannot hold them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "os/endian.h"
#include "values/binary_fields.h"

namespace mxe::driver {
namespace {

constexpr BinaryForm kInt = BinaryForm::kInteger, kDbl = BinaryForm::kDouble, kCur = BinaryForm::kCurrency,
                     kDt = BinaryForm::kDateTime;
constexpr BinaryConversion kDone = BinaryConversion::kDone, kNoValue = BinaryConversion::kNoValue,
                           kOverflow = BinaryConversion::kOverflow;

std::vector<uint8_t> bytesOf(uint64_t value, size_t length) {
  std::vector<uint8_t> bytes(8);
  os::store_le64(bytes.data(), value);
  bytes.resize(length);
  return bytes;
}

TEST(DriverBinaryFields, FormsGoByLetterAndWidth) {
  EXPECT_EQ(binaryFormOf('I', 4), kInt);
  EXPECT_EQ(binaryFormOf('B', 8), kDbl);
  EXPECT_EQ(binaryFormOf('Y', 8), kCur);
  EXPECT_EQ(binaryFormOf('T', 8), kDt);
  // dBase's B field refers to the memo file with ten digits; N is text.
  EXPECT_EQ(binaryFormOf('B', 10), BinaryForm::kNone);
  EXPECT_EQ(binaryFormOf('I', 8), BinaryForm::kNone);
  EXPECT_EQ(binaryFormOf('N', 8), BinaryForm::kNone);
}

// A text into the field's bytes and the field's text out of them again:
// what is stored, as the text the engine then reads, or the refusal.
TEST(DriverBinaryFields, TextsStoreTheirValueOrAreRefused) {
  struct Case {
    BinaryForm form;
    const char* text;
    BinaryConversion result;
    const char* readBack;  // trailing text after the alignment blanks
  } cases[] = {
      {kInt, " 42 ", kDone, "42"},
      {kInt, "-2147483648", kDone, "-2147483648"},
      {kInt, "2147483647", kDone, "2147483647"},
      {kInt, "2147483648", kOverflow, nullptr},
      {kInt, "-2147483649", kOverflow, nullptr},
      {kInt, "2.5", kDone, "3"},  // a tie away from zero, as number fields round
      {kInt, "-2.5", kDone, "-3"},
      {kInt, "1e2", kDone, "100"},
      {kInt, "", kDone, "0"},
      {kInt, "12a", kNoValue, nullptr},
      {kInt, "inf", kNoValue, nullptr},
      {kInt, "--1", kNoValue, nullptr},
      {kDbl, "-1.5e3", kDone, "-1500"},
      {kDbl, "0.1", kDone, "0.1"},
      {kDbl, "1e308", kDone, "1e+308"},
      {kDbl, "nan", kNoValue, nullptr},
      {kCur, "12.5", kDone, "12.5000"},
      {kCur, "0.00005", kDone, "0.0001"},
      {kCur, "-0.00005", kDone, "-0.0001"},
      {kCur, "0.000049999", kDone, "0.0000"},
      {kCur, "922337203685477.5807", kDone, "922337203685477.5807"},
      {kCur, "-922337203685477.5808", kDone, "-922337203685477.5808"},
      {kCur, "922337203685477.58075", kOverflow, nullptr},
      {kCur, "922337203685477.5808", kOverflow, nullptr},
      {kCur, "99999999999999999999", kOverflow, nullptr},
      {kCur, "1e3", kDone, "1000.0000"},
      {kCur, "1e15", kOverflow, nullptr},
      {kCur, "1.2.3", kNoValue, nullptr},
      {kDt, "20100517", kDone, "20100517000000"},
      {kDt, "20100517103015", kDone, "20100517103015"},
      {kDt, "20100517103015.25", kDone, "20100517103015"},
      {kDt, "  ", kDone, ""},
      {kDt, "20100229", kNoValue, nullptr},
      {kDt, "20100517240000", kNoValue, nullptr},
      {kDt, "2010051710", kNoValue, nullptr},
      {kDt, "20100517103015.1234", kNoValue, nullptr},
      {kDt, "00000101", kNoValue, nullptr},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> bytes = before;
    EXPECT_EQ(storeBinaryText(c.form, c.text, '.', bytes.data()), c.result) << c.text;
    if (c.result != kDone) {
      EXPECT_EQ(bytes, before) << c.text << ": a refused value writes nothing";
      continue;
    }
    const std::string text = binaryText(c.form, bytes.data());
    EXPECT_EQ(text.size(), binaryTextWidth(c.form)) << c.text;
    const size_t first = text.find_first_not_of(' ');
    EXPECT_EQ(first == std::string::npos ? "" : text.substr(first), c.readBack) << c.text;
  }
}

TEST(DriverBinaryFields, DateTimesKeepDayAndMilliseconds) {
  std::vector<uint8_t> bytes(8);
  ASSERT_EQ(storeBinaryText(kDt, "20100517103015.25", '.', bytes.data()), kDone);
  // Julian day 2455334 and 37815250 ms, as python3-dbf and dbfread read them.
  EXPECT_EQ(bytes, bytesOf(uint64_t{37815250} << 32 | 2455334, 8));
  ASSERT_EQ(storeBinaryText(kDt, "", '.', bytes.data()), kDone);
  EXPECT_EQ(bytes, bytesOf(0, 8)) << "no date-time is day 0 and midnight";
  EXPECT_TRUE(binaryFieldEmpty(kDt, bytes.data()));
  // A day beyond four-digit years has no CCYYMMDD text.
  EXPECT_EQ(binaryText(kDt, bytesOf(1, 8).data()), std::string(14, '*'));
}

// A decimal separator other than the point is read as the point.
TEST(DriverBinaryFields, TheLocalesDecimalSeparatorCounts) {
  std::vector<uint8_t> bytes(8);
  ASSERT_EQ(storeBinaryText(kCur, "-1,25", ',', bytes.data()), kDone);
  EXPECT_EQ(int64_t(os::load_le64(bytes.data())), -12500);
  ASSERT_EQ(storeBinaryText(kDbl, "2,5", ',', bytes.data()), kDone);
  EXPECT_EQ(binaryNumber(kDbl, bytes.data()), 2.5);
}

// Numbers into the forms: rounded where the form has fewer places, refused
// where it has no room, never wrapped.
TEST(DriverBinaryFields, NumbersStoreOrOverflow) {
  struct Case {
    BinaryForm form;
    double value;
    BinaryConversion result;
    double readBack;
  } cases[] = {
      {kInt, 2147483647.4, kDone, 2147483647},
      {kInt, 2147483647.5, kOverflow, 0},
      {kInt, -2147483648.5, kOverflow, 0},
      {kInt, 3e9, kOverflow, 0},
      {kInt, std::nan(""), kOverflow, 0},
      {kInt, -0.5, kDone, -1},
      {kCur, 1.00005, kDone, 1.0001},  // the exact double lies just above the tie
      {kCur, 1e14, kDone, 1e14},
      {kCur, 9.3e14, kOverflow, 0},
      {kCur, std::numeric_limits<double>::infinity(), kOverflow, 0},
      {kDbl, -0.0, kDone, -0.0},
      // A date-time takes a number as a date field takes its digits: CCYYMMDD.
      {kDt, 20100517, kDone, 20100517},
      {kDt, 1.0, kNoValue, 0},
      {kDt, 20100517.5, kNoValue, 0},
      {kDt, 20100230, kNoValue, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(8, ' ');
    EXPECT_EQ(storeBinaryNumber(c.form, c.value, bytes.data()), c.result) << c.value;
    if (c.result == kDone) {
      EXPECT_EQ(binaryNumber(c.form, bytes.data()), c.readBack) << c.value;
    }
  }
  std::vector<uint8_t> bytes(8);
  EXPECT_EQ(storeBinaryWhole(kCur, std::numeric_limits<int64_t>::max() / 10000 + 1, bytes.data()), kOverflow);
  EXPECT_EQ(storeBinaryWhole(kInt, int64_t{1} << 31, bytes.data()), kOverflow);
}

// Whole numbers read out of a field: toward zero, within the bounds of the
// type asked for, blanks as 0.
TEST(DriverBinaryFields, WholeNumbersReadTowardZeroWithinTheirType) {
  struct Case {
    BinaryForm form;
    std::vector<uint8_t> bytes;
    int64_t lowest, highest;
    BinaryConversion result;
    int64_t value;
  } cases[] = {
      {kInt, bytesOf(uint32_t(-5), 4), INT16_MIN, INT16_MAX, kDone, -5},
      {kInt, bytesOf(40000, 4), INT16_MIN, INT16_MAX, kOverflow, 0},
      {kInt, std::vector<uint8_t>(4, ' '), INT32_MIN, INT32_MAX, kDone, 0},
      {kCur, bytesOf(uint64_t(-19999), 8), INT32_MIN, INT32_MAX, kDone, -1},
      {kCur, bytesOf(uint64_t{1} << 62, 8), INT32_MIN, INT32_MAX, kOverflow, 0},
      {kDbl, bytesOf(std::bit_cast<uint64_t>(-2147483648.9), 8), INT32_MIN, INT32_MAX, kDone, -2147483648},
      {kDbl, bytesOf(std::bit_cast<uint64_t>(2147483648.0), 8), INT32_MIN, INT32_MAX, kOverflow, 0},
      {kDbl, bytesOf(std::bit_cast<uint64_t>(std::nan("")), 8), INT32_MIN, INT32_MAX, kOverflow, 0},
      {kDt, bytesOf(uint64_t{37815250} << 32 | 2455334, 8), INT32_MIN, INT32_MAX, kDone, 20100517},
      {kDt, bytesOf(2455334, 8), INT16_MIN, INT16_MAX, kOverflow, 0},
      {kDt, bytesOf(0, 8), INT32_MIN, INT32_MAX, kDone, 0},
  };
  for (const Case& c : cases) {
    int64_t value = 0;
    EXPECT_EQ(binaryWhole(c.form, c.bytes.data(), c.lowest, c.highest, value), c.result) << c.value;
    if (c.result == kDone) {
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
}  // namespace mxe::driver
