// Cases whose answers come from an independent program at test time:
// /usr/bin/python3 computes dates and julian days, number texts, the cp1252
// and cp850 case tables (from its codecs) and LIKE (through sqlite3).
// Each script prints lines "expression<TAB>type<TAB>expected"; type N is a
// number, L a logical (T/F), C a text, E an error number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "area/table_area.h"
#include "expr_fixture.h"

namespace mxe::expr_test {
namespace {

class ExprOracleTest : public ExprFixtureTest {
 protected:

  // Runs every case the script prints; returns how many there were.
  int checkAgainst(const std::string& script) {
    // Each line is split at its first two tabs into expression, type letter and expected text. A
    // line without two tabs is recorded as a failure and not counted, which also lowers the count
    // that callers check against a minimum.
    std::istringstream lines(runPython(script));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      const size_t a = line.find('\t'), b = line.find('\t', a + 1);
      if (a == std::string::npos || b == std::string::npos) {
        ADD_FAILURE() << "oracle line: " << line;
        continue;
      }
      const std::string text = line.substr(0, a), type = line.substr(a + 1, b - a - 1), expected = line.substr(b + 1);
      ++count;
      const Outcome outcome = evaluate(host.task(), text);
      // For E lines only the error number is compared; the value is not checked.
      if (type == "E") {
        EXPECT_EQ(outcome.error, std::atoi(expected.c_str())) << text;
        continue;
      }
      // The type letter must match before the value is compared, and the error number is printed
      // to explain a mismatch.
      EXPECT_EQ(outcome.value.type, type[0]) << text << " (error " << outcome.error << ")";
      if (type == "N") {
        // Numbers are compared within 1e-9 of the expected text parsed by strtod.
        EXPECT_NEAR(outcome.value.number, std::strtod(expected.c_str(), nullptr), 1e-9) << text;
      } else if (type == "L") {
        EXPECT_EQ(outcome.value.logical ? "T" : "F", expected) << text;
      } else if (type == "C") {
        EXPECT_EQ(outcome.value.text, expected) << text;
      }
    }
    return count;
  }
};

TEST_F(ExprOracleTest, DatesAndJulianDays) {
  // Dates are drawn at least 400 days inside year 1 and year 9999, so a shift of up to 365 days
  // either way stays in range. Each of the 300 dates prints six lines and seven fixed lines
  // follow, 1807 in all against a minimum of 1000.
  const int n = checkAgainst(R"(
import datetime, random
random.seed(7)
lo, hi = datetime.date(1, 1, 1).toordinal(), datetime.date(9999, 12, 31).toordinal()
def s(d): return '%04d%02d%02d' % (d.year, d.month, d.day)
for i in range(300):
    d = datetime.date.fromordinal(random.randint(lo + 400, hi - 400))
    e = datetime.date.fromordinal(random.randint(lo + 400, hi - 400))
    k = random.randint(-365, 365)
    print("DTOS(STOD('%s') + %d)\tC\t%s" % (s(d), k, s(d + datetime.timedelta(days=k))))
    print("INT(STOD('%s'))\tN\t%d" % (s(d), d.toordinal() + 1721425 - 2415019))
    print("STOD('%s') - STOD('%s')\tN\t%d" % (s(d), s(e), (d - e).days))
    print("DTOC(STOD('%s'))\tC\t%02d.%02d.%04d" % (s(d), d.day, d.month, d.year))
    print("DTOS(CTOD('%02d.%02d.%04d'))\tC\t%s" % (d.day, d.month, d.year, s(d)))
    print("YEAR(STOD('%s')) * 10000 + MONTH(STOD('%s')) * 100 + DAY(STOD('%s'))\tN\t%s" % (s(d), s(d), s(d), int(s(d))))
for text in ['19000229', '20230229', '20231301', '20230431', '20230100', '2023AB01']:
    print("STOD('%s')\tE\t7300" % text)
print("STOD('20240229') - STOD('20240228')\tN\t1")
)");
  EXPECT_GT(n, 1000);
}

TEST_F(ExprOracleTest, NumberTextsOfStrAndVal) {
  // xstr models the expected STR text. Decimals are capped at 15 and at width - 1, and the value
  // is rounded. A leading zero before the point is dropped when that makes it fit; otherwise
  // trailing zeros are trimmed and the value retried, and failing that the width fills with
  // asterisks. For example, STR(0.5, 3, 2) gives '0.50', which is too wide, so '.50'; STR(123.45,
  // 4, 2) gives '****'.
  const int n = checkAgainst(R"(
import random
random.seed(11)
def xstr(v, w, d):
    d = min(d, 15, w - 1) if d > 0 else 0
    while True:
        s = ('%.' + str(d) + 'f') % v
        if len(s) <= w: return s.rjust(w)
        if s.startswith('0.') or s.startswith('-0.'):
            t = s.replace('0.', '.', 1)
            if len(t) <= w: return t.rjust(w)
        if d > 0 and s.endswith('0'):
            d -= len(s) - len(s.rstrip('0'))
            continue
        return '*' * w
for i in range(400):
    d = random.randint(0, 6)
    j = random.randint(0, d + 1)
    v = random.randint(-10**7, 10**7) / 10**j
    if j == d + 1: v = (random.randint(-10**6, 10**6) * 10 + 3) / 10**j
    w = random.randint(1, 20)
    print("STR(%r, %d, %d)\tC\t%s" % (v, w, d, xstr(v, w, d)))
    text = ('%.' + str(d) + 'f') % v
    print("VAL('  %s')\tN\t%r" % (text, float(text)))
)");
  // 400 iterations print two lines each, 800 against a minimum of 700.
  EXPECT_GT(n, 700);
}

TEST_F(ExprOracleTest, LikeAgreesWithSqlite) {
  // case_sensitive_like is switched on so 'A' and 'a' differ. With an escape character, pattern
  // always follows it with %, _ or the escape itself. The script prints 600 + 300 = 900 lines
  // against a minimum of 800.
  const int n = checkAgainst(R"(
import itertools, random, sqlite3
random.seed(3)
db = sqlite3.connect(':memory:')
db.execute('PRAGMA case_sensitive_like = ON')
def like(t, p, esc=None):
    if esc is None: return db.execute('SELECT ? LIKE ?', (t, p)).fetchone()[0]
    return db.execute('SELECT ? LIKE ? ESCAPE ?', (t, p, esc)).fetchone()[0]
def pattern(alphabet, n, esc=None):
    out = ''
    while len(out) < n:
        c = random.choice(alphabet)
        out += c + (random.choice('%_' + esc) if c == esc else '')
    return out
for i in range(600):
    t = ''.join(random.choice('abA') for _ in range(random.randint(1, 7)))
    p = pattern('ab%_', random.randint(1, 5))
    print("'%s' LIKE '%s'\tL\t%s" % (t, p, 'T' if like(t, p) else 'F'))
for i in range(300):
    t = ''.join(random.choice('a%_!') for _ in range(random.randint(1, 6)))
    p = pattern('a%_!', random.randint(1, 5), '!')
    print("SQLLIKE('%s', '%s', '!')\tL\t%s" % (t, p, 'T' if like(t, p, '!') else 'F'))
)");
  EXPECT_GT(n, 800);
}

// For each byte 1 to 255 the script decodes the byte in PAGE, applies Python's case mapping, and
// prints a case only when the answer is settled. A mapping to several characters expects the byte
// unchanged. For cp850, a character without a cp1252 form before or after mapping is skipped; for
// cp1252, an unencodable result expects the byte unchanged. Every printed line expects T.
const char* const kCaseOracle = R"(
def case(b, page, upper):
    try:
        c = bytes([b]).decode(page)
        if page == 'cp850': c.encode('cp1252')
    except Exception:
        return None
    u = c.upper() if upper else c.lower()
    if len(u) != 1: return b
    try:
        u.encode('cp1252')
        return u.encode(page)[0]
    except Exception:
        return None if page == 'cp850' else b
for b in range(1, 256):
    for upper, name in ((True, FUNCTION_UPPER), (False, FUNCTION_LOWER)):
        r = case(b, PAGE, upper)
        if r is not None:
            print('%s(CHR(%d)) == CHR(%d)\tL\tT' % (name, b, r))
)";

// The three assignments are prepended so the script reads PAGE, FUNCTION_UPPER and FUNCTION_LOWER
// as globals.
std::string caseScript(const char* page, const char* upper, const char* lower) {
  return std::string("PAGE = '") + page + "'\nFUNCTION_UPPER = '" + upper + "'\nFUNCTION_LOWER = '" + lower + "'\n" +
         kCaseOracle;
}

TEST_F(ExprOracleTest, CaseOfAnsiTables) {
  EXPECT_GT(checkAgainst(caseScript("cp1252", "UPPER", "LOWER")), 400);
}

TEST_F(ExprOracleTest, CaseOfOemTextGoesThroughTheAnsiPage) {
  // OEMUPPER/OEMLOWER on any table, UPPER/LOWER on a table that stores OEM text.
  EXPECT_GT(checkAgainst(caseScript("cp850", "OEMUPPER", "OEMLOWER")), 300);
  // Once the table is marked as storing OEM text, plain UPPER and LOWER must give the same cp850
  // results.
  driver::tableOf(area)->oemFlag = 1;
  EXPECT_GT(checkAgainst(caseScript("cp850", "UPPER", "LOWER")), 300);
  // With the ASCII-case setting only a-z change on OEM tables.
  host.task().asciiCase = 1;
  // The OEM flag set above is still on, so this checks the ASCII-case setting in that combination.
  EXPECT_TRUE(evaluate(host.task(), "UPPER(CHR(132) + 'a') == CHR(132) + 'A'").value.logical);
}

}  // namespace
}  // namespace mxe::expr_test
