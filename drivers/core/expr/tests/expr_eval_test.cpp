// Evaluation of operators and functions over the fixture table: each case
// is an expression with its expected type and value on one record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "expr_fixture.h"
#include "os/clock.h"

namespace mxe::expr_test {
namespace {

// Expected values are written as text; numbers are parsed with strtod when compared.
struct Case {
  const char* text;
  char type;  // 'C' and 'D' compare bytes, 'N' numbers, 'L' "T"/"F"; 0 a failed evaluation
  std::string expected;
};

class ExprEvalTest : public ExprFixtureTest {
 protected:
  // The clock is reset so a fixed time set by one test cannot reach others.
  void TearDown() override { os::setClockForTesting({}); }

  void check(const std::vector<Case>& cases, uint32_t record) {
    for (const Case& c : cases) {
      // Each case starts on the given record, whatever the previous case or the host did to the
      // position.
      host.go(area, record);
      const Outcome outcome = evaluate(host.task(), c.text);
      // The type is asserted rather than expected: on a wrong type the value fields below mean
      // nothing, so the list stops there.
      ASSERT_EQ(outcome.value.type, c.type) << c.text << " (error " << outcome.error << ")";
      switch (c.type) {
        case 'N':
          // A tolerance is needed because results such as 42 - 123.45 are not exact in a double.
          EXPECT_NEAR(outcome.value.number, std::strtod(c.expected.c_str(), nullptr), 1e-9) << c.text;
          break;
        case 'L': EXPECT_EQ(outcome.value.logical ? "T" : "F", c.expected) << c.text; break;
        case 'C': case 'D': EXPECT_EQ(outcome.value.text, c.expected) << c.text; break;
      }
    }
  }
};

TEST_F(ExprEvalTest, FieldsAndCharacterFunctions) {
  // On record 1 NAME is "Miller" in 10 bytes and CITY "Berlin" in 8. SUBSTR treats a start of 0
  // like 1 and a start past the end as empty, but fails on a negative length, while RIGHT with a
  // negative count gives an empty text. "NAME - '!'" moves NAME's trailing blanks behind the '!'.
  // CHR(321) gives "A" because 321 - 256 = 65. PADC puts the odd pad byte on the right: 5 pads
  // become 2 left and 3 right.
  check({
            {"NAME", 'C', "Miller    "},
            {"TRIM(NAME) + '!'", 'C', "Miller!"},
            {"NAME - '!'", 'C', "Miller!    "},
            {"UPPER(NAME)", 'C', "MILLER    "},
            {"LOWER(CITY)", 'C', "berlin  "},
            {"SUBSTR('ABC', 2)", 'C', "BC"},
            {"SUBSTR('ABC', 2, 1)", 'C', "B"},
            {"SUBSTR('ABC', 0, 2)", 'C', "AB"},
            {"SUBSTR('ABC', 4)", 'C', ""},
            {"SUBSTR('ABC', 5)", 'C', ""},
            {"SUBSTR('ABC', 1, -1)", 0, ""},
            {"LEFT('ABC', 5)", 'C', "ABC"},
            {"LEFT('ABC', 2)", 'C', "AB"},
            {"LEFT('ABC', -1)", 0, ""},
            {"RIGHT('ABC', 2)", 'C', "BC"},
            {"RIGHT('ABC', -1)", 'C', ""},
            {"LTRIM('  a ')", 'C', "a "},
            {"RTRIM('  a ')", 'C', "  a"},
            {"ALLTRIM('  a  ')", 'C', "a"},
            {"SPACE(3)", 'C', "   "},
            {"ZRCHAR(2)", 'C', "  "},
            {"SPACE(-1)", 0, ""},
            {"LEN(NAME)", 'N', "10"},
            {"LENGTH('')", 'N', "0"},
            {"AT('l', NAME)", 'N', "3"},
            {"RAT('l', NAME)", 'N', "4"},
            {"POS('', NAME)", 'N', "0"},
            {"AT('z', 'abc')", 'N', "0"},
            {"PADL('ab', 5, '*')", 'C', "***ab"},
            {"PADR('ab', 5, '')", 'C', "ab   "},
            {"PADC('ab', 7, '-')", 'C', "--ab---"},
            {"PADL('abcdef', 3, ' ')", 'C', "abc"},
            {"PADR('ab', -1, 'x')", 'C', ""},
            {"CHR(65) + CHR(321)", 'C', "AA"},
            {"SOUNDEX('river')", 'C', "R160"},
            {"SOUNDEX('ball')", 'C', "B400"},
            {"SOUNDEX('')", 'C', "0000"},
            {"SOUNDEX('Tymczak')", 'C', "T522"},
            {"DESCEND('A')", 'C', "\xbf"},
            {"'ab' $ 'xaby'", 'L', "T"},
            {"'' $ 'a'", 'L', "F"},
            {"ZR_VFGET(NAME, 3)", 'C', "Mil"},
            // Never more than the field's own bytes: the rest stays blank.
            {"ZR_VFGET(NAME, 12)", 'C', "Miller      "},
            {"ZR_VFGET(NAME, 4, 'ACTIVE')", 'C', "T   "},
            {"ZR_VFGET(NAME, 4, 'NOFIELD')", 0, ""},
        },
        1);
}

TEST_F(ExprEvalTest, ComparisonsWithExactOff) {
  // With exact off, '=' compares only as far as the right text reaches: 'ABC' = 'AB' is true, 'AB'
  // = 'ABC' false. '==' compares whole texts, trailing blanks included.
  check({
            {"'AB' = 'ABC'", 'L', "F"},
            {"'ABC' = 'AB'", 'L', "T"},
            {"'AB' < 'ABC'", 'L', "T"},
            {"'AB' == 'AB '", 'L', "F"},
            {"'AB' == 'AB'", 'L', "T"},
            {"NAME = 'Miller'", 'L', "T"},
            {"NAME <= 'Miller'", 'L', "T"},
            {"NAME > 'Mille'", 'L', "F"},
            {"QTY = 42", 'L', "T"},
            {"QTY # 42", 'L', "F"},
            {"QTY != 41", 'L', "T"},
            {"AMOUNT > 100", 'L', "T"},
            {"AMOUNT >= 123.45", 'L', "T"},
            {"BORN < STOD('20000101')", 'L', "T"},
            {"BORN == STOD('19900517')", 'L', "T"},
            {"ACTIVE = .T.", 'L', "T"},
            {"ACTIVE <> .F.", 'L', "T"},
            {"ACTIVE == .T.", 'L', "T"},
        },
        1);
}

TEST_F(ExprEvalTest, ComparisonsWithExactOnPadTheShorterText) {
  // With exact on, the shorter text is padded with blanks before '=', so 'AB' and 'AB ' are equal
  // either way round, while '==' still tells them apart.
  host.task().exact = 1;
  check({
            {"'AB' = 'AB '", 'L', "T"},
            {"'AB ' = 'AB'", 'L', "T"},
            {"'AB' = 'ABC'", 'L', "F"},
            {"'ABC' = 'AB'", 'L', "F"},
            {"'AB' < 'ABC'", 'L', "T"},
            {"'AB' >= 'AB '", 'L', "T"},
            {"NAME = 'Miller'", 'L', "T"},
            {"'AB' == 'AB '", 'L', "F"},
        },
        1);
}

TEST_F(ExprEvalTest, ArithmeticAndLogic) {
  // QTY is 42 and AMOUNT 123.45, so QTY - AMOUNT is -81.45. Division and modulo by zero give 0
  // instead of failing. '^' groups from the left: 2 ^ 3 ^ 2 is 8 ^ 2 = 64. LIKE is case sensitive,
  // and an empty text or empty pattern never matches.
  check({
            {"QTY + 1", 'N', "43"},
            {"QTY - AMOUNT", 'N', "-81.45"},
            {"QTY * 2", 'N', "84"},
            {"QTY / 4", 'N', "10.5"},
            {"QTY % 5", 'N', "2"},
            {"QTY / 0", 'N', "0"},
            {"QTY % 0", 'N', "0"},
            {"2 ^ 3 ^ 2", 'N', "64"},
            {"2 ** 10", 'N', "1024"},
            {"POWER(2, 3)", 'N', "8"},
            {".T. .AND. .F.", 'L', "F"},
            {".T. .OR. .F.", 'L', "T"},
            {"TRUE AND FALSE", 'L', "F"},
            {"FALSE OR ACTIVE", 'L', "T"},
            {"NOT .F.", 'L', "T"},
            {"!.T.", 'L', "F"},
            {"IIF(QTY > 40, 'big', 'small')", 'C', "big"},
            {"IF(.F., 1, 2)", 'N', "2"},
            {"IIF(.T., BORN, BORN + 1)", 'D', "19900517"},
            {"IIF(.F., ACTIVE, .F.)", 'L', "F"},
            {"EMPTY(NAME)", 'L', "F"},
            {"EMPTY('')", 'L', "T"},
            {"EMPTY(0)", 'L', "T"},
            {"EMPTY(.F.)", 'L', "T"},
            {"'xabab' LIKE '%ab'", 'L', "T"},
            {"NAME LIKE 'M%'", 'L', "T"},
            {"'' LIKE '%'", 'L', "F"},
            {"'abc' LIKE ''", 'L', "F"},
            {"'abc' LIKE 'a_c'", 'L', "T"},
            {"'abc' LIKE 'A%'", 'L', "F"},
            {"SQLLIKE('50%', '50\\%', '\\')", 'L', "T"},
            {"SQLLIKE('50x', '50\\%', '\\')", 'L', "F"},
            {"SQLLIKE('ab', 'a\\b', '\\')", 'L', "F"},
            {"SQLLIKE('a%b', 'a%b', '')", 'L', "T"},
        },
        1);
}

TEST_F(ExprEvalTest, NumericFunctions) {
  // STR without a width pads QTY to 10 bytes; a number too wide for the width gives stars, and
  // negative decimals act as 0. STRZERO fills zeros in front of the sign, so -5 becomes "00-5".
  // L2BIN and I2BIN are shown as hexadecimal bytes, lowest byte first: 1 gives "01000000".
  check({
            {"STR(QTY)", 'C', "        42"},
            {"STR(AMOUNT, 8, 2)", 'C', "  123.45"},
            {"STR(-1.5, 5, 1)", 'C', " -1.5"},
            {"STR(99999, 4, 0)", 'C', "****"},
            {"STR(QTY, -1, 0)", 0, ""},
            {"STR(2.25, 5, -2)", 'C', "    2"},
            // A tie rounds away from zero, as ROUNDDEC does; a number just
            // below a tie (1.005 is stored as 1.00499...) is no tie.
            {"STR(2.5, 5, 0)", 'C', "    3"},
            {"STR(-0.5, 5, 0)", 'C', "   -1"},
            {"STR(0.125, 6, 2)", 'C', "  0.13"},
            {"STR(-2.5, 4, 0)", 'C', "  -3"},
            {"STR(3.5, 2, 0)", 'C', " 4"},
            {"STR(1.005, 6, 2)", 'C', "  1.00"},
            {"STR(0.5, 1, 0)", 'C', "1"},
            {"STRZERO(-5, 4, 0)", 'C', "00-5"},
            {"STRZERO(QTY, 5, 0)", 'C', "00042"},
            {"VAL('  12.5')", 'N', "12.5"},
            {"VAL('abc')", 'N', "0"},
            {"ROUNDDEC(2.345, 2)", 'N', "2.35"},
            // Rounds negative numbers away from zero as well.
            {"ROUNDDEC(-2.345, 2)", 'N', "-2.35"},
            {"ROUNDDEC(-2.5, 0)", 'N', "-3"},
            {"ROUNDDEC(2.5, 0)", 'N', "3"},
            {"ROUNDDEC(1.25, 17)", 'N', "1.25"},
            {"TRUNCDEC(-2.345, 2)", 'N', "-2.34"},
            {"TRUNCDEC(2.349, 2)", 'N', "2.34"},
            {"FRAC(-2.25)", 'N', "-0.25"},
            {"ABS(-3)", 'N', "3"},
            {"SQR(3)", 'N', "9"},
            {"SQRT(9)", 'N', "3"},
            {"EXP(0) + LN(1)", 'N', "1"},
            {"COS(0) + SIN(0) + ARCTAN(0)", 'N', "1"},
            {"INT(5.7)", 'N', "-2415014"},
            {"INT(STOD('19000101'))", 'N', "2"},
            {"TRUNC(STOD('19000101') + 0.5)", 'N', "2"},
            {"L2BIN(1)", 'C', "01000000"},
            {"L2BIN(-2)", 'C', "FEFFFFFF"},
            {"I2BIN(1)", 'C', "0100"},
        },
        1);
}

TEST_F(ExprEvalTest, DateAndTimeFunctions) {
  // The clock is fixed at 12 December 2026, 09:05:07, so DATE() and TIME() have known values.
  os::setClockForTesting([] { return os::LocalDateTime{2026, 12, 12, 9, 5, 7, 0}; });
  // YEAR, MONTH and DAY of BORN add up to 1990 + 5 + 17 = 2012. From 28 February to 1 March 2000
  // there are 2 days because 2000 is a leap year. TIMEODAY counts minutes: 750 is 12:30 pm, 545 is
  // 9:05 am. A blank CTOD or STOD gives the blank date, while an impossible date fails.
  check({
            {"DTOS(BORN)", 'C', "19900517"},
            {"BORN", 'D', "19900517"},
            {"BORN + 1", 'D', "19900518"},
            {"1 + BORN", 'D', "19900518"},
            {"BORN - 17", 'D', "19900430"},
            {"STOD('20000301') - STOD('20000228')", 'N', "2"},
            {"DTOC(BORN)", 'C', "17.05.1990"},
            {"DTOC(BORN, 1)", 'C', "19900517"},
            {"YEAR(BORN) + MONTH(BORN) + DAY(BORN)", 'N', "2012"},
            {"CTOD('17.05.1990')", 'D', "19900517"},
            {"CTOD('  .  .    ')", 'D', "        "},
            {"CTOD('31.02.1990')", 0, ""},
            {"STOD('        ')", 'D', "        "},
            {"STOD('19901345')", 0, ""},
            {"DATE()", 'D', "20261212"},
            {"TIME()", 'C', "09:05:07"},
            {"TIMEODAY(0)", 'C', "12:00 am"},
            {"TIMEODAY(750)", 'C', "12:30 pm"},
            {"TIMEODAY(545)", 'C', " 9:05 am"},
            {"TRANSFORM(BORN, '')", 'C', "17.05.1990"},
        },
        1);
  // The failed CTOD of 31 February carries error 7300.
  EXPECT_EQ(evaluate(host.task(), "CTOD('31.02.1990')").error, 7300);
  std::strcpy(host.task().datePicture, "MM/DD/YY");
  // With epoch 1950, two-digit years wrap within 1950 to 2049: 10 reads as 2010 and 60 as 1960.
  host.task().epoch = 1950;
  check({
            {"CTOD('5/1/10')", 'D', "20100501"},
            {"CTOD('5/1/60')", 'D', "19600501"},
            {"DTOC(BORN)", 'C', "05/17/90"},
        },
        1);
}

TEST_F(ExprEvalTest, BlankFieldsAreEmptyAndNull) {
  // Record 2 is blank: blank fields read as zero, false or blanks, and count as null only when
  // ISNULL's second argument is .T.
  check({
            {"QTY", 'N', "0"},
            {"ISNULL(QTY, .T.)", 'L', "T"},
            {"ISNULL(QTY, .F.)", 'L', "F"},
            {"EMPTY(QTY)", 'L', "T"},
            {"ACTIVE", 'L', "F"},
            {"ISNULL(ACTIVE, .T.)", 'L', "T"},
            {"ISNULL(NAME, .T.)", 'L', "T"},
            {"EMPTY(BORN)", 'L', "T"},
            {"ISNULL(BORN, .T.)", 'L', "T"},
            {"DTOS(BORN)", 'C', "        "},
            {"YEAR(BORN)", 'N', "0"},
        },
        2);
  // The same ISNULL calls on the filled record 1 give .F. whatever the second argument.
  check({
            {"ISNULL(QTY, .T.)", 'L', "F"},
            {"ISNULL(ACTIVE, .T.)", 'L', "F"},
            {"EMPTY(ACTIVE)", 'L', "F"},
        },
        1);
}

TEST_F(ExprEvalTest, TableStateOfTheCompileArea) {
  // The fixture has 4 records and the alias FIX in area 1; without order hooks ORDER() is 0 and
  // the key functions give empty texts.
  check({
            {"RECNO()", 'N', "1"},
            {"DELETED()", 'L', "F"},
            {"EOF() .OR. FOUND()", 'L', "F"},
            {"RECCOUNT()", 'N', "4"},
            {"LASTREC()", 'N', "4"},
            {"ALIAS()", 'C', "FIX"},
            {"SELECT()", 'N', "1"},
            {"ORDER()", 'N', "0"},
            {"ORDKEY() + INDEXKEY()", 'C', ""},
            {"QKEYVAL('NOTAG')", 'C', ""},
        },
        1);
  // Record 4 is deleted, yet its fields still read: YEAR(BORN) is 1 and ACTIVE is .T.
  check({{"DELETED()", 'L', "T"}, {"RECNO()", 'N', "4"}, {"YEAR(BORN)", 'N', "1"}, {"ACTIVE", 'L', "T"}}, 4);
}

TEST_F(ExprEvalTest, TransformPictures) {
  // Without @R, picture literals replace input bytes: "abcd" through 'XX-XX' keeps "ab", puts '-'
  // over 'c', then 'd', and the last X stays as written. With @R the literals are inserted, so all
  // four bytes appear.
  check({
            {"TRANSFORM('abc', '@!')", 'C', "ABC"},
            {"TRANSFORM('abcd', 'XX-XX')", 'C', "ab-dX"},
            {"TRANSFORM('ab', '@R 99/99')", 'C', "ab/XX"},
            {"TRANSFORM('abcd', '@R XX-XX')", 'C', "ab-cd"},
            {"TRANSFORM('abcd', '@R! XX-XX')", 'C', "AB-CD"},
            {"TRANSFORM(1234.5, '9,999.99')", 'C', "1,234.50"},
            {"TRANSFORM(5, '9,999')", 'C', "    5"},
            {"TRANSFORM(12, '$999')", 'C', " $12"},
            {"TRANSFORM(12, '**99')", 'C', "**12"},
            {"TRANSFORM(0, '@Z 999')", 'C', "   "},
            {"TRANSFORM(-5, '@( 999')", 'C', " (5)"},
            {"TRANSFORM(5, '@C 99')", 'C', " 5CR"},
            {"TRANSFORM(-5, '@X 99')", 'C', " 5DR"},
            {"TRANSFORM(12, '@B 9999')", 'C', "12"},
            {"TRANSFORM(12, '')", 'C', ""},
            {"TRANSFORM('12', '@N 999')", 'C', " 12"},
            {"TRANSFORM(.T., 'Y')", 'C', "Y"},
            {"TRANSFORM(.F., 'L')", 'C', "F"},
            // Pictures beyond the formatter's buffers are refused.
            {"TRANSFORM('a', '@ABCDEFGHIJKL X')", 0, ""},
        },
        1);
  // A picture of 124 bytes is refused with 7400; the 123-byte one in the next line is still
  // formatted.
  const std::string longPicture = "TRANSFORM('a', '" + std::string(124, 'X') + "')";
  EXPECT_EQ(evaluate(host.task(), longPicture).error, 7400);
  EXPECT_EQ(evaluate(host.task(), "TRANSFORM('a', '" + std::string(123, 'X') + "')").value.text.size(), 123u);
}

TEST_F(ExprEvalTest, ScratchLimitsEndTheEvaluation) {
  // 32800 blanks do not fit into the 32750 bytes of scratch space; 32000 do.
  std::string text = "SPACE(16000) + SPACE(16000) + SPACE(800)";
  // 16000 + 16000 + 800 = 32800 bytes, beyond the 32750 bytes of scratch space.
  EXPECT_EQ(evaluate(host.task(), text).error, 7000);
  EXPECT_EQ(evaluate(host.task(), "LEN(SPACE(16000) + SPACE(16000))").value.number, 32000);
  // A text result may fill the scratch space but for its terminating zero byte.
  EXPECT_EQ(evaluate(host.task(), "SPACE(32749)").value.text.size(), 32749u);
  EXPECT_EQ(evaluate(host.task(), "SPACE(32750)").error, 7000);
}

}  // namespace
}  // namespace mxe::expr_test
