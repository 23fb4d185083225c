// The statements of oracle_cases.sql run by libmxesql7.so over DBF tables
// that python3-dbf wrote and by SQLite over the same rows give the same rows;
// after every change both sides' tables hold the same rows, and dbfread,
// reading the changed DBF files, finds them too.
//
// The conventions where the two dialects differ, applied to both sides:
// - A blank field is null here and an empty text is null: SQLite holds NULL
//   where a field is blank, and an empty text reads as NULL on both sides.
// - Texts are upper-case letters, digits and blanks, so that this engine's
//   text order (case-blind first) and SQLite's byte order agree.
// - Dates are day numbers (0001-01-01 is day 1, Python's date ordinal); a
//   date literal #m/d/yyyy# is written as its day number for SQLite.
// - A prefix NOT applies here to the operand right after it (NOT a = b is
//   (NOT a) = b): the cases put what it negates in parentheses. NOT over a
//   comparison with a null is true here and null in SQLite: the cases negate
//   only comparisons of fields that are never blank.
// - TRUE and FALSE are 1 and 0 for SQLite; logical values read as 1 and 0;
//   MOD is SQLite's %.
// - Numbers are compared with a relative tolerance of 1e-9: sums are added
//   up in another order here.
// - Rows are compared as sorted lists, unless the statement orders them
//   (then in their order, by keys that are unique).
// - Here a null argument of an aggregate reads as 0 and counts, an average
//   of integers is rounded to an integer, MIN and MAX over no rows give no
//   row, SUM over no rows gives 0, and NOT IN over a null is true: the
//   cases aggregate columns without nulls, average floats, and give the
//   SQLite form where they meet the others.
// - A computed date-time column carries no letter the interface's readers
//   know and so no value: aggregates over dates are checked in conditions.
// - TOP n and TOP m, n are SQLite's LIMIT and OFFSET; SELECT ... INTO t FOR
//   APPEND is INSERT INTO t SELECT ...; these cases give the SQLite form.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "dbf_fixture.h"
#include "record_rows.h"
#include "sql_session.h"

namespace mxesql {
namespace {

using testing::Rows;

struct Statement {
  std::string ours;
  std::string sqlite;  // empty: ours under the conventions
  int line = 0;
};

struct Case {
  std::vector<Statement> changes;
  Statement query;
};

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  const size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

struct Group {
  std::string title;
  std::vector<Case> cases;
};

std::vector<Group> loadGroups(int& statements) {
  std::ifstream in(std::string(MXESQL_TEST_DATA_DIR) + "/oracle_cases.sql");
  std::vector<Group> groups;
  Case current;
  Statement* last = nullptr;
  std::string line;
  statements = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    line = trimmed(line);
    if (line.empty() || line.rfind("--", 0) == 0) continue;
    if (line.rfind("##", 0) == 0) {
      groups.push_back({trimmed(line.substr(2)), {}});
      continue;
    }
    if (groups.empty()) groups.push_back({"Statements", {}});
    if (line[0] == '|') {
      if (last != nullptr) last->sqlite = trimmed(line.substr(1));
      continue;
    }
    ++statements;
    if (line[0] == '!') {
      current.changes.push_back({trimmed(line.substr(1)), {}, number});
      last = &current.changes.back();
      continue;
    }
    current.query = {line, {}, number};
    groups.back().cases.push_back(std::move(current));
    current = Case();
    last = &groups.back().cases.back().query;
  }
  return groups;
}

// The groups' titles as test names.
std::vector<std::string> groupNames() {
  int statements = 0;
  std::vector<std::string> names;
  for (const Group& group : loadGroups(statements)) {
    std::string name;
    for (char c : group.title)
      if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    names.push_back(name);
  }
  return names;
}

// Days from 0001-01-01 (day 1) of a civil date.
int64_t dayNumber(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 719163;
}

// Our statement under the conventions, for SQLite.
std::string forSqlite(const std::string& ours) {
  std::string out;
  for (size_t i = 0; i < ours.size();) {
    const char c = ours[i];
    if (c == '\'') {
      const size_t end = ours.find('\'', i + 1);
      out += ours.substr(i, end - i + 1);
      i = end + 1;
      continue;
    }
    if (c == '#') {
      const size_t end = ours.find('#', i + 1);
      int m = 0, d = 0, y = 0;
      std::sscanf(ours.c_str() + i + 1, "%d/%d/%d", &m, &d, &y);
      out += std::to_string(dayNumber(y, m, d));
      i = end + 1;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) && (i == 0 || !std::isalnum(static_cast<unsigned char>(ours[i - 1])))) {
      size_t end = i;
      while (end < ours.size() && (std::isalnum(static_cast<unsigned char>(ours[end])) || ours[end] == '_')) ++end;
      const std::string word = ours.substr(i, end - i);
      out += word == "TRUE" ? "1" : word == "FALSE" ? "0" : word == "MOD" ? "%" : word;
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::vector<std::string> splitRow(const std::string& row) {
  std::vector<std::string> values;
  std::stringstream in(row);
  std::string value;
  while (std::getline(in, value, '|')) values.push_back(value == "" ? "NULL" : value);
  if (!row.empty() && row.back() == '|') values.push_back("NULL");
  return values;
}

bool asNumber(const std::string& text, double& value) {
  if (text.empty() || text == "NULL") return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// A row's sort key: numbers to nine digits, so that both sides sort alike.
std::string sortKey(const std::string& row) {
  std::string key;
  for (const std::string& value : splitRow(row)) {
    double number = 0;
    if (asNumber(value, number)) {
      char text[40];
      std::snprintf(text, sizeof text, "%.9g", number);
      key += text;
    } else {
      key += value;
    }
    key += '\x01';
  }
  return key;
}

bool sameValue(const std::string& a, const std::string& b) {
  double x = 0, y = 0;
  if (asNumber(a, x) && asNumber(b, y)) return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
  return a == b;
}

// An empty list when the rows agree, else what differs.
std::string compareRows(Rows ours, Rows theirs, bool ordered) {
  if (!ordered) {
    auto sortRows = [](Rows& rows) {
      std::vector<std::pair<std::string, std::string>> keyed;
      for (std::string& row : rows) keyed.emplace_back(sortKey(row), std::move(row));
      std::sort(keyed.begin(), keyed.end());
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(keyed[i].second);
    };
    sortRows(ours);
    sortRows(theirs);
  }
  if (ours.size() != theirs.size())
    return "ours has " + std::to_string(ours.size()) + " rows, SQLite " + std::to_string(theirs.size()) +
           (ours.empty() ? "" : "; first ours: " + ours.front()) + (theirs.empty() ? "" : "; first SQLite: " + theirs.front());
  for (size_t r = 0; r < ours.size(); ++r) {
    const auto a = splitRow(ours[r]), b = splitRow(theirs[r]);
    bool same = a.size() == b.size();
    for (size_t c = 0; same && c < a.size(); ++c) same = sameValue(a[c], b[c]);
    if (!same) return "row " + std::to_string(r + 1) + ": ours " + ours[r] + ", SQLite " + theirs[r];
  }
  return {};
}

class SqlOracle : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    std::filesystem::create_directory(base());
    ASSERT_TRUE(testing::runPython(base(), R"(
import random, sqlite3
random.seed(11)
db = sqlite3.connect('oracle.sqlite')
def table(name, spec, sqlite_columns, rows, convert):
    t = dbf.Table(name + '.dbf', spec, dbf_type='vfp')
    t.open(dbf.READ_WRITE)
    db.execute('CREATE TABLE %s (%s)' % (name, sqlite_columns))
    for row in rows:
        t.append(row)
        db.execute('INSERT INTO %s VALUES (%s)' % (name, ','.join('?' * len(row))), convert(row))
    t.close()
letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
def word(low, high):
    return ''.join(random.choice(letters) for _ in range(random.randint(low, high)))
cities = ['BERLIN', 'BONN', 'KOELN', 'MAINZ', 'ULM', None]
customers = []
for cid in range(1, 301):
    rating = None if cid > 10 and random.random() < 0.1 else random.randint(1, 9)
    customers.append((cid, word(3, 10), random.choice(cities), random.choice('NSEW'), rating))
table('customers', 'CID N(6,0); CNAME C(12); CITY C(10); REGION C(1); RATING N(3,0)',
      'CID INTEGER, CNAME TEXT, CITY TEXT, REGION TEXT, RATING INTEGER', customers, lambda r: r)
products = [(pid, 'P ' + word(2, 10), random.choice(['A', 'B', 'C', 'D']), round(random.uniform(1, 50), 2))
            for pid in range(1, 51)]
table('products', 'PID N(5,0); PNAME C(14); CAT C(2); WEIGHT N(7,2)',
      'PID INTEGER, PNAME TEXT, CAT TEXT, WEIGHT REAL', products, lambda r: r)
orders = []
start = datetime.date(2001, 1, 1)
for oid in range(1, 5001):
    cid = random.choice(list(range(1, 291)) + list(range(301, 321)))
    day = start + datetime.timedelta(random.randint(0, 2200))
    orders.append((oid, cid, random.randint(1, 55), random.randint(1, 100), round(random.uniform(0.5, 500), 2),
                   day, random.choice([True, False])))
table('orders', 'OID N(7,0); CID N(6,0); PID N(5,0); QTY N(5,0); PRICE N(9,2); ODATE D; PAID L',
      'OID INTEGER, CID INTEGER, PID INTEGER, QTY INTEGER, PRICE REAL, ODATE INTEGER, PAID INTEGER', orders,
      lambda r: r[:5] + (r[5].toordinal(), 1 if r[6] else 0))
table('archive', 'OID N(7,0); CID N(6,0); QTY N(5,0)', 'OID INTEGER, CID INTEGER, QTY INTEGER', [], lambda r: r)
table('spare', 'ID N(5,0); NAME C(10)', 'ID INTEGER, NAME TEXT', [], lambda r: r)
# Numbers where null and zero both occur, for group keys.
readings = []
for rid in range(1, 121):
    r = random.random()
    a = None if r < 0.2 else 0 if r < 0.35 else random.randint(1, 4)
    r = random.random()
    b = None if r < 0.2 else 0.0 if r < 0.35 else random.choice([-2.5, -1.5, 0.5, 1.5, 2.5])
    readings.append((rid, a, b, random.choice(['X', 'Y', 'Z'])))
table('readings', 'RID N(5,0); A N(5,0); B N(6,1); TAG C(2)', 'RID INTEGER, A INTEGER, B REAL, TAG TEXT',
      readings, lambda r: r)
db.commit()
db.close()
)")) << "the fixture could not be written";
    ASSERT_TRUE(testing::loadSqlLibrary()) << vantor::SQLLibraryLoadError();
  }
  static void TearDownTestSuite() { delete folder_; }

  static std::string base() { return folder_->file("base"); }

  static Rows sqliteRows(sqlite3* db, const std::string& sql, std::string& error) {
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db);
      return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const std::string text = testing::sqliteText(statement, c);
        row += (c == 0 ? "" : "|") + (text.empty() ? std::string("NULL") : text);
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

  static Rows ourRows(testing::SqlSession& session, const std::string& sql, std::string& error) {
    const testing::Opened o = session.open(sql);
    if (o.result != 0) {
      error = o.error;
      return {};
    }
    return testing::decodeRecords(session.records(1, o.records), testing::parseStructure(session.structure()));
  }

  static testing::TempFolder* folder_;
};

testing::TempFolder* SqlOracle::folder_ = nullptr;

TEST(SqlOracleCases, AtLeast150Statements) {
  int statements = 0;
  loadGroups(statements);
  EXPECT_GE(statements, 150);
}

TEST_P(SqlOracle, SameRowsAsSqlite) {
  int statements = 0;
  const std::vector<Case> cases = loadGroups(statements).at(GetParam()).cases;
  sqlite3* shared = nullptr;
  ASSERT_EQ(sqlite3_open((base() + "/oracle.sqlite").c_str(), &shared), SQLITE_OK);
  sqlite3_exec(shared, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
  testing::SqlSession reader(base(), {}, {}, "", 1);
  ASSERT_EQ(reader.result, 0) << reader.prepareError;

  std::vector<std::string> changedFolders;
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const std::string ourQuery = c.query.ours;
    const std::string theirQuery = c.query.sqlite.empty() ? forSqlite(ourQuery) : c.query.sqlite;
    std::string ourError, theirError;
    Rows ours, theirs;
    if (c.changes.empty()) {
      ours = ourRows(reader, ourQuery, ourError);
      theirs = sqliteRows(shared, theirQuery, theirError);
    } else {
      // Each change runs on a fresh copy of the tables.
      const std::string folder = folder_->file("case" + std::to_string(GetParam()) + "_" + std::to_string(k));
      std::filesystem::copy(base(), folder);
      changedFolders.push_back(folder);
      testing::SqlSession writer(folder, {}, {}, "", 1);
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open((folder + "/oracle.sqlite").c_str(), &db), SQLITE_OK);
      for (const Statement& change : c.changes) {
        int32_t result = 1;
        const std::string out = writer.exec(change.ours, {}, &result);
        EXPECT_EQ(result, 0) << "line " << change.line << ": " << change.ours << ": " << out;
        char* message = nullptr;
        const std::string their = change.sqlite.empty() ? forSqlite(change.ours) : change.sqlite;
        EXPECT_EQ(sqlite3_exec(db, their.c_str(), nullptr, nullptr, &message), SQLITE_OK) << their << ": " << message;
        sqlite3_free(message);
      }
      ours = ourRows(writer, ourQuery, ourError);
      theirs = sqliteRows(db, theirQuery, theirError);
      sqlite3_close(db);
    }
    EXPECT_EQ(ourError, "") << "line " << c.query.line << ": " << ourQuery;
    EXPECT_EQ(theirError, "") << "line " << c.query.line << ": " << theirQuery;
    const bool ordered = ourQuery.find(" ORDER BY ") != std::string::npos && ourQuery.find(" UNION ") == std::string::npos;
    EXPECT_EQ(compareRows(ours, theirs, ordered), "") << "line " << c.query.line << ": " << ourQuery;
  }
  sqlite3_close(shared);

  // dbfread and python3-dbf each read every table of every changed folder
  // as SQLite holds it.
  std::string program = "import dbf, dbfread, glob\nfor folder in " + [&] {
    std::string list = "[";
    for (const std::string& f : changedFolders) list += "'" + f + "',";
    return list + "]";
  }() + R"(:
    for path in sorted(glob.glob(folder + '/*.dbf')):
        name = os.path.basename(path)[:-4].lower()
        def show(reader, record_values):
            values = []
            for v in record_values:
                if isinstance(v, str): v = v.rstrip()
                if v is None or v == '': values.append('NULL')
                elif isinstance(v, bool): values.append('1' if v else '0')
                elif isinstance(v, datetime.date): values.append(str(v.toordinal()))
                elif isinstance(v, str): values.append(v)
                else: values.append(repr(v))
            print(reader + '\t' + folder + '\t' + name + '\t' + '|'.join(values))
        for record in dbfread.DBF(path, lowernames=True):
            show('dbfread', record.values())
        with dbf.Table(path).open(dbf.READ_ONLY) as table:
            for record in table:
                if not dbf.is_deleted(record):
                    show('python3-dbf', tuple(record))
)";
  ASSERT_TRUE(testing::runPython(folder_->path(), program + "\nsys.stdout.flush()\n")) << "a reader failed";
  std::ifstream log(folder_->file("fixture.log"));
  std::map<std::string, Rows> read;  // reader, folder and table -> rows
  for (std::string line; std::getline(log, line);) {
    const size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
    read[line.substr(0, c)].push_back(line.substr(c + 1));
  }
  for (const std::string& folder : changedFolders) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/oracle.sqlite").c_str(), &db), SQLITE_OK);
    std::string error;
    for (const std::string& table : sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'table'", error)) {
      const Rows theirs = sqliteRows(db, "SELECT * FROM " + table, error);
      for (const char* reader : {"dbfread", "python3-dbf"})
        EXPECT_EQ(compareRows(read[std::string(reader) + "\t" + folder + "\t" + table], theirs, false), "")
            << reader << " reads " << folder << " " << table;
    }
    sqlite3_close(db);
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, SqlOracle, ::testing::Range<size_t>(0, groupNames().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return groupNames().at(info.param); });

}  // namespace
}  // namespace mxesql
