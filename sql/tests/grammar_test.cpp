// Accept and reject tables for the SQL grammar over every statement form,
// with the statement kind of each accepted statement and the place of each
// syntax error.
#include <gtest/gtest.h>

#include <iterator>

#include "convert_error.h"
#include "errors.h"
#include "parse_helper.h"

namespace mxesql {
namespace {

using testing::parseSql;

// A statement text with the StatementKind its parse must give; a negative kind marks a text that
// must be rejected, for which only the result is checked.
struct Accept {
  const char* sql;
  int kind;
};

// In this table SELECT and TRANSFORM give kind 0, UPDATE 1, DELETE 2, INSERT 3, a UNION 4, and
// each remaining statement form has its own number from 5 to 19.
TEST(SqlGrammar, AcceptsEveryStatementForm) {
  const Accept cases[] = {
      {"SELECT a FROM t;", 0},
      {"SELECT a FROM t", 0},
      {"SELECT * FROM t", 0},
      {"SELECT DISTINCT a, b AS x, c y FROM t", 0},
      {"SELECT TOP 10 a FROM t", 0},
      {"SELECT TOP 10 PERCENT DISTINCT a FROM t", 0},
      {"SELECT TOP 5, 10 * FROM t", 0},
      {"SELECT t.*, u.a FROM t, u", 0},
      {"SELECT a FROM t x, u AS y, 'c:/d/f.dbf', 'g.dbf' h", 0},
      {"SELECT a FROM t JOIN u ON t.a = u.b LEFT OUTER JOIN v ON (u.c >= v.d AND u.e <> v.f OR g < h)", 0},
      {"SELECT a FROM (t INNER JOIN u ON t.a = u.a)", 0},
      {"SELECT a FROM t LEFT INNER JOIN u ON a=b RIGHT INNER JOIN v ON a=b RIGHT JOIN w ON a=b "
       "RIGHT OUTER JOIN x ON a=b FULL OUTER JOIN y ON a=b OUTER JOIN z ON a=b LEFT JOIN q ON a=b", 0},
      {"SELECT a FROM (SELECT b FROM t) s", 0},
      {"SELECT a FROM t WHERE a = 1 AND b <> 'x' OR NOT c >= 2.5 AND d IS NULL AND e IS NOT NULL", 0},
      {"SELECT a FROM t WHERE a BETWEEN 1 AND 5 AND b BETWEEN c AND d.e", 0},
      {"SELECT a FROM t WHERE a IN (1, -2, 3.5, 'x', TRUE, :p) AND b NOT IN (SELECT c FROM u)", 0},
      {"SELECT a FROM t WHERE a = ANY (SELECT b FROM u) OR a = ALL (SELECT b FROM u UNION SELECT c FROM v)", 0},
      {"SELECT a FROM t WHERE a LIKE 'x%' ESCAPE '\\' AND b NOT LIKE @p", 0},
      {"SELECT a FROM t WHERE UPPER(a) = LEFT(b, 2) AND RIGHT(c, 1) = f() AND CONTAINS(a, 'x')", 0},
      {"SELECT a FROM t WHERE TRIM(LEADING 'x' FROM a) = EXTRACT(YEAR FROM d) + SUBSTRING(a FROM 2 FOR 3)", 0},
      {"SELECT a FROM t WHERE CAST(a AS VARCHAR(10)) = NOW AND -a + +b * c / d ^ e MOD f DIV g SHL h SHR i > 0", 0},
      {"SELECT a FROM t WHERE d = #1/1/2001# SET RANGE FOR FIELDS 'a', 'b' FROM 1, 'x' TO 2, :p USING INDEX 'tag'", 0},
      {"SELECT a, COUNT(*), SUM(DISTINCT b), AVG(c), MIN(d), MAX(e), STDEV(f) FROM t GROUP BY a, t.b, 1 "
       "HAVING COUNT(*) > 1 ORDER BY a DESC, t.b ASC, 2", 0},
      {"SELECT a INTO x FOR APPEND FROM t", -1},
      {"SELECT a FROM t INTO x FOR APPEND;", 0},
      {"SELECT CASE WHEN a = 1 THEN 'x' WHEN a = 2 THEN 2 ELSE -1 END AS c FROM t", 0},
      {"SELECT (SELECT MAX(b) FROM u) AS m, LASTIDENTITY(), LASTIDENTITY(a), f(*), g(a, b + 1) FROM t", 0},
      {"SELECT TRIM(BOTH ' ' FROM a), CAST(a AS CHARACTER(5)), CAST(a AS GUID), SUBSTRING(a FROM 1) FROM t", 0},
      {"SELECT a > b, a AND b, a OR b, a = b, a <= b, a >= b, a <> b, a < b FROM t", 0},
      {"TRANSFORM SUM(a) SELECT b FROM t GROUP BY b PIVOT c", 0},
      {"TRANSFORM SUM(a), COUNT(*) SELECT b FROM t GROUP BY b PIVOT c IN (1, 'x');", 0},
      {"TRANSFORM SUM(a) SELECT b FROM t GROUP BY b PIVOT c IN (SELECT d FROM u)", 0},
      {"SELECT a FROM t UNION SELECT b FROM u", 4},
      {"SELECT a FROM t; UNION SELECT DISTINCT * FROM u WHERE x = 1 ORDER BY 1;", 4},
      {"UPDATE t SET a = 1, b = NULL, c = a + 1 WHERE d = 2;", 1},
      {"UPDATE t x SET a = 1, b = 2 = (SELECT c, d FROM u)", 1},
      {"UPDATE t SET a = (SELECT MAX(b) FROM u)", -1},
      {"DELETE FROM t WHERE a = 1;", 2},
      {"DELETE FROM 'f.dbf'", 2},
      {"INSERT INTO t VALUES (1, 'x', NULL, -2, :p, a + 1)", 3},
      {"INSERT INTO t (a, [b c]) VALUES (1, 2);", 3},
      {"INSERT INTO 'f.dbf' SELECT * FROM u", 3},
      {"INSERT INTO t (SELECT a FROM u)", 3},
      {"INSERT INTO t (*) SELECT a FROM u UNION SELECT b FROM v", 3},
      {"INSERT INTO t (a) (SELECT a FROM u UNION SELECT b FROM v);", 3},
      {"CREATE TABLE t (a INT32, b CHARACTER(10) NOT NULL DEFAULT 'x' CAPTION 'B' HIDDEN COMPRESSED ENCRYPTED "
       "READONLY, c INT64 NULL IDENTITY(1, 1), d BOOLEAN, e DATE, f DATETIME, g BLOB, h MEMO, i PICTURE, "
       "j CURRENCY, k DOUBLE, l GUID, m VARCHAR(20));", 5},
      {"CREATE TABLE t (a INT32, CONSTRAINT pk PRIMARY KEY (a), CONSTRAINT ck CHECK 'a > 0', "
       "CONSTRAINT fk FOREIGN KEY (a) REFERENCES u (b) ON DELETE CASCADE ON UPDATE NO ACTION)", 5},
      {"CREATE TABLE t (a INT32,)", 5},
      {"ALTER TABLE t DROP COLUMN a, ADD COLUMN b INT32 NOT NULL, ALTER COLUMN c VARCHAR(5) DEFAULT 'x';", 6},
      {"CREATE INDEX i ON t (a)", 7},
      {"CREATE UNIQUE DESC CASE SENSITIVE INDEX i ON t (a, b);", 7},
      {"CREATE ASC INDEX i ON t (a)", 7},
      {"DROP TABLE t, 'f.dbf';", 8},
      {"DROP INDEX t.i;", 9},
      {"PACK TABLE t;", 10},
      {"ZAP TABLE t, u", 11},
      {"REINDEX TABLE t;", 12},
      {"BEGIN TRANSACTION;", 13},
      {"COMMIT TRANSACTION", 14},
      {"ROLLBACK TRANSACTION;", 15},
      {"CREATE DATABASE 'x'", 16},
      {"CREATE DATABASE 'x' COLLATE 'de' PASSWORD 'p' CYPHER 'c' CASE SENSITIVE", 16},
      {"CREATE TRIGGER tr ON t BEFORE INSERT PRIORITY 1 DESCRIPTION 'd' AS 'body'", 17},
      {"CREATE TRIGGER tr ON t AFTER DELETE PRIORITY 2 AS 'body'", 17},
      {"ALTER TRIGGER tr ON t AFTER UPDATE PRIORITY 1 AS 'body'", 18},
      {"DROP TRIGGER t.tr", 19},
      {"SELECT /* c */ a -- \n FROM [*x*] t", -1},
      {"SELECT\r\n  a\r\nFROM t\r\n", 0},
      {"SELECT [order], [from date] FROM [my table]", 0},
      {"SELECT a FROM t WHERE a = :select AND b = @from", 0},
  };
  for (const Accept& c : cases) {
    auto p = parseSql(c.sql);
    // A rejected text has no statement to ask for a kind, so the loop only checks for result 1 and
    // moves on.
    if (c.kind < 0) {
      EXPECT_EQ(p->result, 1) << c.sql;
      continue;
    }
    // On failure the message carries the parser's error text and its line, column and token, so
    // the failing piece of the statement is seen without a debugger.
    EXPECT_EQ(p->result, 0) << c.sql << " -> " << p->parser->ErrorText << syntaxErrorDetail(*p->parser);
    EXPECT_EQ(p->statement->StatementKind, c.kind) << c.sql;
  }
}

// A text the grammar must refuse, and the lexer's text at the token where the parse stopped; this
// is empty when the input ran out, as in "SELECT a FROM", "SELECT" and "".
struct Reject {
  const char* sql;
  const char* token;  // the token the parse stopped at
};

TEST(SqlGrammar, RejectsWithSyntaxErrorAtTheToken) {
  const Reject cases[] = {
      {"SELECT a FROM t;;", ";"},
      {"SELECT DISTINCT TOP 10 a FROM t", "TOP"},
      {"CREATE DATABASE 'x' ;", ";"},
      {"SELECT a FROM t UNION SELECT b FROM u UNION SELECT c FROM v", "UNION"},
      {"SELECT a FROM t WHERE a IN (b, c)", "b"},
      {"SELECT a FROM t ORDER BY a + 1", "+"},
      {"SELECT a FROM t WHERE a = ?", "?"},
      {"SELECT \"a\" FROM t", "\""},
      {"SELECT a FROM t WHERE x -5 = 1", "-5"},
      {"SELECT integer FROM t", "integer"},
      {"SELECT LEFT(a, 1) FROM t", "LEFT"},
      {"SELECT a FROM", ""},
      {"UPDATE t SET a = 1 = 2", "2"},
      {"SELECT a FROM t WHERE $123456789 = 1", "$123456789"},
      {"SELECT", ""},
      {"", ""},
      {"INSERT INTO t VALUES (1) UNION", "UNION"},
      {"DROP TRIGGER t.x;", ";"},
  };
  // Each of these must end as result 1 with the parser's "syntax error", not as a lexer exception,
  // so characters such as '?' and '"' reach the parser as tokens.
  for (const Reject& c : cases) {
    auto p = parseSql(c.sql);
    EXPECT_EQ(p->result, 1) << c.sql;
    EXPECT_EQ(p->parser->ErrorText, "syntax error") << c.sql;
    EXPECT_EQ(p->lexer->GetText(), c.token) << c.sql;
  }
}

TEST(SqlGrammar, SyntaxErrorDetailNamesLineColumnAndToken) {
  auto p = parseSql("SELECT a\r\nFROM t WHERE a = ?");
  ASSERT_EQ(p->result, 1);
  EXPECT_EQ(syntaxErrorDetail(*p->parser), " syntax error at line : 2, Column: 17, token: ?");
  // EKDExpt puts its code and "Syntax Error:" in front of the detail text and keeps the detail's
  // leading space, so the message holds several spaces in a row.
  EKDExpt e(573, 1, syntaxErrorDetail(*p->parser).c_str());
  EXPECT_STREQ(e.what(), "Error:573 Syntax Error:   syntax error at line : 2, Column: 17, token: ?");
}

// Lexer errors are thrown past the parse instead of becoming result 1: the date 13/45/2001 cannot
// be converted, and an identifier of 1100 characters is refused by the lexer.
TEST(SqlGrammar, LexerErrorsLeaveTheParse) {
  EXPECT_THROW(parseSql("SELECT a FROM t WHERE d = #13/45/2001#"), EConvertError);
  EXPECT_THROW(parseSql("SELECT " + std::string(1100, 'x') + " FROM t"), ELexError);
}

// Outside input must end in a result or one of the front end's own errors,
// never in a crash: token soup from the dialect's pieces and raw bytes.
TEST(SqlGrammar, ArbitraryInputEndsCleanly) {
  // The pieces include fragments that are never complete on their own (a lone quote, '#', '[' or
  // '$') and tokens the grammar rejects ('?', '"', '||'), so that both lexer and parser error
  // paths are reached.
  const char* const pieces[] = {"SELECT ", "FROM ", "WHERE ", "(", ")", ",", "'x'", "'", "#1/1/2001#", "#", "[a b]",
                                "[", "$FF", "$", "1.5", "-3", ".5E+2", "a", "t.b", "*", "=", "<>", "AND ", "OR ",
                                "NOT ", "IN ", "LIKE ", "UNION ", "CREATE TABLE ", "INT32", "JOIN ", "ON ", "\r\n",
                                "/* c */", "[*x*]", ":", "@", "?", "||", "\"", "CASE ", "WHEN ", "THEN ", "END "};
  // A fixed seed makes every run build the same 3000 inputs, so a failing input can be rebuilt
  // from its round number.
  uint32_t seed = 12345;
  auto next = [&] {
    // A linear congruential step modulo 2^32; the shift by 8 drops the low bits, which repeat with
    // short periods in such a generator.
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string sql;
    // Lengths run from 0 to 23 pieces, so empty input is among the cases.
    const int length = static_cast<int>(next() % 24);
    for (int i = 0; i < length; ++i) {
      // Every fifth round uses raw bytes, including NUL and bytes above 127, instead of dialect
      // pieces.
      if (round % 5 == 0) sql += static_cast<char>(next() % 256);
      else sql += pieces[next() % std::size(pieces)];
    }
    // Only the front end's three error types are caught here; any other exception escapes and
    // fails the test.
    try {
      auto p = parseSql(sql);
      // A parse that returns must report exactly 0 or 1, never another code.
      EXPECT_TRUE(p->result == 0 || p->result == 1);
    } catch (const EKDExpt&) {
    } catch (const EConvertError&) {
    } catch (const ELexError&) {
    }
  }
}

// With 1100 nested parentheses the parser's own stack runs out and is reported as result 1 with
// "yyparse stack overflow", not as a crash; 300 levels must still parse, so the limit lies between
// the two.
TEST(SqlGrammar, DeepNestingOverflowsTheStack) {
  std::string sql = "SELECT a FROM t WHERE " + std::string(1100, '(') + "a" + std::string(1100, ')');
  auto p = parseSql(sql);
  EXPECT_EQ(p->result, 1);
  EXPECT_EQ(p->parser->ErrorText, "yyparse stack overflow");
  auto shallow = parseSql("SELECT a FROM t WHERE " + std::string(300, '(') + "a" + std::string(300, ')'));
  EXPECT_EQ(shallow->result, 0);
}

}  // namespace
}  // namespace mxesql
