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
  // yylex returns 0 at the end of the text, which ends the loop, so an empty text gives an empty
  // list.
  TqvLexer lexer(text);
  Tokens out;
  while (int t = lexer.yylex()) {
    // Every code from tok::kBlank to tok::kCr is dropped by this one range check unless keepBlanks
    // is set; BlanksAndLineEndsAreTokens shows blank, tab, LF and CR as 294 to 297.
    if (!keepBlanks && t >= tok::kBlank && t <= tok::kCr) continue;
    // GetText is read before the next yylex call replaces it, and it is the token's text as
    // produced: for dates and $ numbers it is the converted value, not the source text.
    out.emplace_back(t, lexer.GetText());
  }
  return out;
}

// One input text and every (token code, text) pair that lex gives for it with blanks dropped.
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
  // EXPECT rather than ASSERT, so every row is checked even after one fails, and the input text
  // names the failing row.
  for (const Case& c : cases) EXPECT_EQ(lex(c.text), c.expected) << c.text;
}

// Every keyword, upper and lower case, with the token the first entry of its word gives.
TEST(SqlLexer, EveryKeyword) {
  // FLOAT and NUMERIC share token 354, so the table holds one entry per word, not per token.
  const std::pair<const char*, int> keywords[] = {
      {"SELECT", 300}, {"DISTINCT", 301}, {"TRUE", 298}, {"FALSE", 299}, {"AND", 271}, {"OR", 270},
      {"NOT", 291}, {"FROM", 302}, {"WHERE", 303}, {"ORDER", 304}, {"BY", 305}, {"ASC", 306}, {"DESC", 307},
      {"AS", 308}, {"INNER", 309}, {"OUTER", 310}, {"FULL", 311}, {"JOIN", 312}, {"ON", 313},
      {"CASCADE", 314}, {"GROUP", 315}, {"ANY", 317}, {"ALL", 318}, {"SUM", 319}, {"AVG", 320},
      {"COUNT", 321}, {"MIN", 322}, {"MAX", 323}, {"STDEV", 324}, {"BETWEEN", 278}, {"IN", 279},
      {"LIKE", 280}, {"LEFT", 325}, {"RIGHT", 326}, {"HAVING", 316}, {"LEADING", 327}, {"TRAILING", 328},
      {"BOTH", 329}, {"TRIM", 330}, {"EXTRACT", 331}, {"YEAR", 332}, {"MONTH", 333}, {"DAY", 334},
      {"HOUR", 335}, {"MINUTE", 336}, {"SECOND", 337}, {"SUBSTRING", 339}, {"DECODE", 340}, {"FOR", 338},
      {"DELETE", 341}, {"UPDATE", 342}, {"INSERT", 343}, {"INTO", 344}, {"VALUES", 345}, {"SET", 346},
      {"CAST", 347}, {"CHAR", 395}, {"VARCHAR", 348}, {"INTEGER", 349}, {"BOOLEAN", 350}, {"DATE", 351},
      {"DATETIME", 353}, {"TIME", 352}, {"FLOAT", 354}, {"NUMERIC", 354}, {"ESCAPE", 355}, {"CREATE", 357},
      {"TABLE", 358}, {"SMALLINT", 359}, {"MONEY", 360}, {"AUTOINC", 361}, {"PRIMARY", 362}, {"KEY", 363},
      {"BLOB", 364}, {"NOW", 356}, {"INDEX", 365}, {"UNIQUE", 366}, {"DROP", 367}, {"TRANSFORM", 368},
      {"PIVOT", 369}, {"UNION", 370}, {"WITH", 371}, {"IS", 372}, {"NULL", 373}, {"MOD", 285}, {"DIV", 286},
      {"SHL", 287}, {"SHR", 288}, {"ALTER", 374}, {"COLUMN", 375}, {"ADD", 376}, {"APPEND", 377},
      {"CASE", 378}, {"WHEN", 379}, {"THEN", 380}, {"ELSE", 381}, {"END", 382}, {"PACK", 383}, {"ZAP", 384},
      {"REINDEX", 385}, {"FIELDS", 388}, {"USING", 387}, {"RANGE", 386}, {"TO", 389}, {"INT32", 390},
      {"INT64", 391}, {"CURRENCY", 392}, {"DOUBLE", 394}, {"CHARACTER", 396}, {"MEMO", 397},
      {"PICTURE", 398}, {"LOGICAL", 399}, {"IDENTITY", 400}, {"CONTAINS", 401}, {"BEGIN", 402},
      {"COMMIT", 403}, {"TRANSACTION", 404}, {"ROLLBACK", 405}, {"DECRYPTION", 406}, {"DATABASE", 407},
      {"COLLATE", 408}, {"CYPHER", 409}, {"PASSWORD", 410}, {"ENCRYPTED", 411}, {"COMPRESSED", 412},
      {"CAPTION", 413}, {"HIDDEN", 414}, {"READONLY", 415}, {"DEFAULT", 416}, {"CHECK", 417},
      {"CONSTRAINT", 418}, {"NOCHECK", 419}, {"ENABLE", 420}, {"DISABLE", 421}, {"TRIGGER", 422},
      {"BEFORE", 423}, {"AFTER", 424}, {"PRIORITY", 425}, {"DESCRIPTION", 426}, {"SENSITIVE", 427},
      {"FOREIGN", 428}, {"REFERENCES", 429}, {"GUID", 430}, {"NO", 431}, {"ACTION", 432}, {"TOP", 433},
      {"PERCENT", 434}, {"LASTIDENTITY", 435},
  };
  for (const auto& [word, token] : keywords) {
    std::string lower = word;
    // Only ASCII A to Z are lowered, by adding 32; other bytes stay as they are.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    EXPECT_EQ(lex(word), (Tokens{{token, word}})) << word;
    EXPECT_EQ(lex(lower), (Tokens{{token, lower}})) << word;
    // After a colon, a keyword is not recognised: the word comes out as token 257 with its text
    // unchanged.
    EXPECT_EQ(lex(std::string(":") + word), (Tokens{{267, ":"}, {257, word}})) << word;
  }
}

TEST(SqlLexer, BlanksAndLineEndsAreTokens) {
  // The input has no CR, yet each line end comes out as a CR token followed by an LF token. The
  // last line, which has no line end in the input, gets an LF token only.
  const Tokens expected = {{257, "a"}, {294, " "}, {295, "\t"}, {297, "\r"}, {296, "\n"}, {257, "b"}, {296, "\n"}};
  EXPECT_EQ(lex("a \t\nb", true), expected);
}

TEST(SqlLexer, DateLiteralIsDayNumberAndMarkedInsideWhere) {
  // Outside WHERE a date literal becomes its plain day number: 1/1/2001 gives 36892.
  EXPECT_EQ(lex("SELECT #1/1/2001# FROM t")[1], (std::pair<int, std::string>{260, "36892"}));
  // Index 3 skips WHERE, d and =. Inside a WHERE the same day number comes out wrapped as
  // DummyDate(36892).
  EXPECT_EQ(lex("WHERE d = #1/1/2001#")[3], (std::pair<int, std::string>{260, "DummyDate(36892)"}));
  // ORDER BY ends the WHERE part, so the value is plain again. The time 12:00:00 adds half a day:
  // 36892 + 1 + 0.5 = 36893.5.
  EXPECT_EQ(lex("WHERE a ORDER BY #1/2/2001 12:00:00#")[4], (std::pair<int, std::string>{260, "36893.5"}));

  TqvLexer german("#31.12.2000#");
  // DateFormat is set after construction but before the first yylex, and it changes the field
  // order: 31.12.2000 gives 36891, one day before 36892.
  german.DateFormat = "dd.mm.yyyy";
  EXPECT_EQ(german.yylex(), 260);
  EXPECT_EQ(german.GetText(), "36891");

  TqvLexer bad("#13/45/2001#");
  // An impossible date such as month 13 is raised as EConvertError from inside yylex rather than
  // returned as a token.
  EXPECT_THROW(bad.yylex(), EConvertError);
}

TEST(SqlLexer, WhereFlagFollowsClauses) {
  TqvLexer lexer("SELECT a FROM t WHERE x GROUP BY a");
  std::vector<bool> flags;
  while (lexer.yylex()) flags.push_back(lexer.InWhere);
  // SELECT, blank, a, blank, FROM, blank, t, blank, WHERE, blank, x, blank, GROUP ...
  EXPECT_FALSE(flags[6]);
  // The flags count blank tokens too, so index 8 is WHERE itself, which already has the flag set.
  EXPECT_TRUE(flags[8]);
  EXPECT_TRUE(flags[10]);
  // Index 12 is GROUP, which clears the flag again.
  EXPECT_FALSE(flags[12]);
}

TEST(SqlLexer, LinesAndColumns) {
  TqvLexer lexer("SELECT\r\n\r\n  abc");
  EXPECT_EQ(lexer.yylex(), 300);
  EXPECT_EQ(lexer.LineNumber, 1);
  // Columns are 1-based and point just past the token: SELECT fills columns 1 to 6, so the column
  // is 7.
  EXPECT_EQ(lexer.ColumnNumber, 7);
  int t;
  while ((t = lexer.yylex()) != tok::kIdent) ASSERT_NE(t, 0);
  // The empty line is not counted; its CR LF stands in front of the next line.
  EXPECT_EQ(lexer.LineNumber, 2);
  // Column 8 counts the empty line's CR and LF (2), the two blanks (2) and abc (3), plus one.
  EXPECT_EQ(lexer.ColumnNumber, 8);
  EXPECT_EQ(lexer.yylex(), tok::kLf);  // the last line gets LF only
  // After the final LF, yylex gives 0 at the end of the text.
  EXPECT_EQ(lexer.yylex(), 0);
}

// Names are taken whole from the line where they can be; the column after
// each, and a NUL byte that the character match drops, stay as they were.
TEST(SqlLexer, NamesTakenWholeKeepColumnsAndDropANul) {
  // The explicit length 11 keeps the embedded NUL, which a C string would cut off.
  TqvLexer lexer(std::string("ab cd<e\0f\ng", 11));
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"ab", 3}, {"cd", 6}, {"e", 9}, {"f", 10}, {"g", 2}};
  for (const auto& [text, column] : expected) {
    int t;
    while ((t = lexer.yylex()) != tok::kIdent) ASSERT_NE(t, 0) << text;
    EXPECT_EQ(lexer.GetText(), text);
    EXPECT_EQ(lexer.ColumnNumber, column) << text;
  }
}

// Skipping blanks ahead of a token leaves the tokens, their texts and the
// columns as reading the blank tokens one by one does.
TEST(SqlLexer, SkippedBlanksLeaveTokensAndColumnsAsRead) {
  const std::string text = "SELECT   a ,b\r\n  FROM  [t t] WHERE x =  1  ";
  // Both lexers read the same text: one takes blanks as tokens and the other skips them, so every
  // field of the two must agree token by token.
  TqvLexer read(text), skipping(text);
  while (true) {
    int t, u;
    while ((t = read.yylex()) == tok::kBlank) {
    }
    // Blanks at the start of a line not read yet still come as tokens.
    do skipping.SkipBlanks();
    while ((u = skipping.yylex()) == tok::kBlank);
    // ASSERT stops the loop at the first mismatch, so the two lexers cannot drift apart and trip a
    // cascade of later failures.
    ASSERT_EQ(u, t);
    EXPECT_EQ(skipping.GetText(), read.GetText());
    EXPECT_EQ(skipping.ColumnNumber, read.ColumnNumber) << read.GetText();
    EXPECT_EQ(skipping.LineNumber, read.LineNumber);
    EXPECT_EQ(skipping.TokenLength, read.TokenLength);
    // The break comes only after the end token 0 has been compared, so the final state is checked
    // too.
    if (t == 0) break;
  }
}

TEST(SqlLexer, OverlongTokensAreFatalNotFatalToTheProcess) {
  TqvLexer ident(std::string(1100, 'a'));
  try {
    ident.yylex();
    FAIL();
  } catch (const ELexError& e) {
    // A 1100-character name overflows the match stack. The failure is thrown as ELexError and
    // never terminates the process.
    EXPECT_STREQ(e.what(), "LexLib: match stack overflow");
  }
  // The same message, followed by CR LF, is also written to ErrorOutput.
  EXPECT_EQ(ident.ErrorOutput, "LexLib: match stack overflow\r\n");
  TqvLexer digits(std::string(2000, '7'));
  // A run of 2000 digits overflows the stack in the same way.
  EXPECT_THROW(digits.yylex(), ELexError);
  // A long string is fine: its inside has no accepting positions.
  EXPECT_EQ(lex("'" + std::string(5000, 'x') + "'").size(), 1u);
}

}  // namespace
}  // namespace mxesql
