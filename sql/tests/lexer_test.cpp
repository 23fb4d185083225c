// Token table of the SQL lexer: keywords, literals of every kind, markers,
// comments, and the flags that change how words come out.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert_error.h"
#include "lexer.h"
#include "tokens.h"

namespace mxesql {
namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

// All tokens of a text; blanks are kept so that the table shows them.
Tokens lex(const std::string& text, bool keepBlanks = false) {
  TqvLexer lexer(text);
  Tokens out;
  while (int t = lexer.yylex()) {
    if (!keepBlanks && t >= tok::kBlank && t <= tok::kCr) continue;
    out.emplace_back(t, lexer.GetText());
  }
  return out;
}

struct Case {
  const char* text;
  Tokens expected;
};

TEST(SqlLexer, TokenTable) {
  const Case cases[] = {
      {"SELECT a FROM t", {{300, "SELECT"}, {257, "a"}, {302, "FROM"}, {257, "t"}}},
      {"select Distinct", {{300, "select"}, {301, "Distinct"}}},
      {"numeric float", {{354, "numeric"}, {354, "float"}}},
      {"case Case", {{378, "case"}, {378, "Case"}}},
      {"lastidentity top percent", {{435, "lastidentity"}, {433, "top"}, {434, "percent"}}},
      {"a_1 \xC4rger x9", {{257, "a_1"}, {257, "\xC4rger"}, {257, "x9"}}},
      {"SELECT :from", {{300, "SELECT"}, {267, ":"}, {257, "from"}}},
      {"@select ?order", {{268, "@"}, {257, "select"}, {269, "?"}, {257, "order"}}},
      {"'it''s'", {{261, "'it''s'"}}},
      {"'a' 'b'", {{261, "'a'"}, {261, "'b'"}}},
      {"'open", {{292, "'"}, {257, "open"}}},
      {"a||b", {{257, "a"}, {281, "+"}, {257, "b"}}},
      {"a|b", {{257, "a"}, {292, "|"}, {257, "b"}}},
      {"x -5", {{257, "x"}, {259, "-5"}}},
      {"x - 5", {{257, "x"}, {282, "-"}, {258, "5"}}},
      {"x-5", {{257, "x"}, {259, "-5"}}},
      {"+12", {{259, "+12"}}},
      {"12 12.5 12. .5 -1.25 +3.", {{258, "12"}, {260, "12.5"}, {260, "12."}, {260, ".5"}, {260, "-1.25"},
                                     {259, "+3"}, {265, "."}}},
      {".5E+3 .5e-2 .5E3", {{260, ".5E+3"}, {260, ".5e-2"}, {260, ".5"}, {257, "E3"}}},
      {"1.5E3", {{260, "1.5"}, {257, "E3"}}},
      {"$1F $ffffffff $0000000001 $123456789", {{260, "31"}, {260, "-1"}, {260, "1"}, {292, "$123456789"}}},
      {"$ x", {{292, "$"}, {257, "x"}}},
      {"/* note */a", {{293, "/* note */"}, {257, "a"}}},
      {"/* a*b */", {{283, "/"}, {284, "*"}, {257, "a"}, {284, "*"}, {257, "b"}, {284, "*"}, {283, "/"}}},
      {"[*note*] [order date] []", {{293, "[*note*]"}, {257, "[order date]"}, {257, "[]"}}},
      {"[*a*b*]", {{257, "[*a*b*]"}}},
      {"[open", {{292, "["}, {257, "open"}}},
      {"#1/1/99# a", {{257, "a"}}},
      {"#open", {{292, "#"}, {257, "open"}}},
      {", ( ) > < . ; = * ^ / <> >= <=", {{262, ","}, {263, "("}, {264, ")"}, {274, ">"}, {275, "<"}, {265, "."},
                                           {266, ";"}, {272, "="}, {284, "*"}, {290, "^"}, {283, "/"},
                                           {273, "<>"}, {276, ">="}, {277, "<="}}},
      {"! \" % & \\ ] _ ` { } ~", {{292, "!"}, {292, "\""}, {292, "%"}, {292, "&"}, {292, "\\"}, {292, "]"},
                                   {292, "_"}, {292, "`"}, {292, "{"}, {292, "}"}, {292, "~"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(lex(c.text), c.expected) << c.text;
}

TEST(SqlLexer, BlanksAndLineEndsAreTokens) {
  const Tokens expected = {{257, "a"}, {294, " "}, {295, "\t"}, {297, "\r"}, {296, "\n"}, {257, "b"}, {296, "\n"}};
  EXPECT_EQ(lex("a \t\nb", true), expected);
}

TEST(SqlLexer, DateLiteralIsDayNumberAndMarkedInsideWhere) {
  EXPECT_EQ(lex("SELECT #1/1/2001# FROM t")[1], (std::pair<int, std::string>{260, "36892"}));
  EXPECT_EQ(lex("WHERE d = #1/1/2001#")[3], (std::pair<int, std::string>{260, "DummyDate(36892)"}));
  EXPECT_EQ(lex("WHERE a ORDER BY #1/2/2001 12:00:00#")[4], (std::pair<int, std::string>{260, "36893.5"}));

  TqvLexer german("#31.12.2000#");
  german.DateFormat = "dd.mm.yyyy";
  EXPECT_EQ(german.yylex(), 260);
  EXPECT_EQ(german.GetText(), "36891");

  TqvLexer bad("#13/45/2001#");
  EXPECT_THROW(bad.yylex(), EConvertError);
}

TEST(SqlLexer, WhereFlagFollowsClauses) {
  TqvLexer lexer("SELECT a FROM t WHERE x GROUP BY a");
  std::vector<bool> flags;
  while (lexer.yylex()) flags.push_back(lexer.InWhere);
  // SELECT, blank, a, blank, FROM, blank, t, blank, WHERE, blank, x, blank, GROUP ...
  EXPECT_FALSE(flags[6]);
  EXPECT_TRUE(flags[8]);
  EXPECT_TRUE(flags[10]);
  EXPECT_FALSE(flags[12]);
}

TEST(SqlLexer, LinesAndColumns) {
  TqvLexer lexer("SELECT\r\n\r\n  abc");
  EXPECT_EQ(lexer.yylex(), 300);
  EXPECT_EQ(lexer.LineNumber, 1);
  EXPECT_EQ(lexer.ColumnNumber, 7);
  int t;
  while ((t = lexer.yylex()) != tok::kIdent) ASSERT_NE(t, 0);
  // The empty line is not counted; its CR LF stands in front of the next line.
  EXPECT_EQ(lexer.LineNumber, 2);
  EXPECT_EQ(lexer.ColumnNumber, 8);
  EXPECT_EQ(lexer.yylex(), tok::kLf);  // the last line gets LF only
  EXPECT_EQ(lexer.yylex(), 0);
}

TEST(SqlLexer, OverlongTokensAreFatalNotFatalToTheProcess) {
  TqvLexer ident(std::string(1100, 'a'));
  try {
    ident.yylex();
    FAIL();
  } catch (const ELexError& e) {
    EXPECT_STREQ(e.what(), "LexLib: match stack overflow");
  }
  EXPECT_EQ(ident.ErrorOutput, "LexLib: match stack overflow\r\n");
  TqvLexer digits(std::string(2000, '7'));
  EXPECT_THROW(digits.yylex(), ELexError);
  // A long string is fine: its inside has no accepting positions.
  EXPECT_EQ(lex("'" + std::string(5000, 'x') + "'").size(), 1u);
}

}  // namespace
}  // namespace mxesql
