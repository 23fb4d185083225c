// The expression parser: grouping, the errors of compilation and the order in
// which they are reported, parameter references, and the shape of long
// operator chains.
#include <gtest/gtest.h>

#include "expr_builder.h"
#include "expr_helper.h"
#include "expr_lexer.h"
#include "literals.h"
#include "operators.h"
#include "result_set.h"
#include "sql_memory_table.h"

namespace mxesql {
namespace {

using testing::evaluate;

std::vector<int32_t> reported;

int32_t recordCode(int32_t code, const char*, const char*, int32_t) {
  reported.push_back(code);
  return 0;
}

class SqlExprParser : public ::testing::Test {
 protected:
  void SetUp() override {
    TErrList::instance().Reset();
    TErrList::instance().Callback = recordCode;
    reported.clear();
  }
};

TEST_F(SqlExprParser, GroupsAsTheGrammarSays) {
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"TRUE OR FALSE AND FALSE", "TRUE"},   // a OR (b AND c), as SQL reads it
      {"FALSE AND TRUE OR TRUE", "TRUE"},    // (a AND b) OR c
      {"TRUE OR TRUE AND FALSE XOR TRUE", "FALSE"},  // (a OR (b AND c)) XOR d
      {"NOT TRUE AND FALSE OR TRUE", "TRUE"},  // ((NOT a) AND b) OR c
      {"FALSE AND (TRUE OR TRUE)", "FALSE"},
      {"NOT 1 = 1", "FALSE"},                // (NOT 1) = 1: -2 = 1
      {"-(2) ^ 2", "-4"},
      {"2 ^ 3 ^ 2", "512"},
      {"10 - 2 - 3", "5"},
      {"2 * 3 + 4 * 5", "26"},
      {"1 + 2 = 3", "TRUE"},
  };
  for (const Case& c : cases) EXPECT_EQ(evaluate(c.text).text, c.value) << c.text;
}

TEST_F(SqlExprParser, ErrorsAreReportedInnerFirstThen501) {
  struct Case {
    const char* text;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {"T.X-1", {501, 501}},                // the identifier is followed by the signed integer -1
      {"NOW(1)", {519, 501}},
      {"SQLTRIM('ab', 'x', 2)", {510, 501}},
      {"NOSUCH(1)", {591, 501}},
      {"PRICE * 2", {591, 501}},
      {"T.PRICE", {591, 501}},              // no scope: a qualified name is no column, whether parsed or not
      {"ASCII(65)", {501}},                 // the node refuses its argument when built
      {"DECODE('C', 'A', 1)", {501}},
      {"MINOF()", {501}},
      {"#1/1/01#", {501, 501}},             // too short to be a date: no token, nothing to parse
      {"1 +", {501, 501}},
      {"'open", {501, 501}},
  };
  for (const Case& c : cases) {
    reported.clear();
    const testing::Evaluated e = evaluate(c.text);
    EXPECT_FALSE(e.compiled) << c.text;
    EXPECT_EQ(reported, c.codes) << c.text;
  }
  reported.clear();
  TExprParser parser(nullptr, nullptr);
  try {
    parser.ParseExpression("1 + ");
  } catch (const EKDExpt& e) {
    EXPECT_EQ(e.Code, 501);
    EXPECT_NE(std::string(e.what()).find("1 + "), std::string::npos) << "the whole text is the detail";
  }
  EXPECT_EQ(parser.Result(), nullptr);
  EXPECT_THROW(parser.ParseReferencesTable("1 +"), EKDExpt);
  EXPECT_FALSE(parser.ParseReferencesTable(""));
}

TEST_F(SqlExprParser, ParametersAreNodesReadAtEachEvaluation) {
  testing::TestScope scope;
  scope.params.AddParam(1, "NAME", 1)->SetAsString("O'Brien");
  scope.params.AddParam(2, "N", 1)->SetAsInteger(5);
  TExprParser parser(&scope, nullptr);
  parser.ParseExpression(":NAME + '!'");
  // The value as given: no quote doubled, no quote closing a literal.
  EXPECT_EQ(parser.Result()->GetAsString(), "O'Brien!");
  parser.ParseExpression("@N * 2");
  EXPECT_EQ(parser.Result()->GetAsInteger(), 10);
  scope.params.ParamByName("N")->SetAsInteger(6);
  EXPECT_EQ(parser.Result()->GetAsInteger(), 12);
  reported.clear();
  EXPECT_THROW(parser.ParseExpression(":MISSING = 1"), EKDExpt);
  EXPECT_EQ(reported, (std::vector<int32_t>{546, 501}));
}

// A text taken for a qualified name skips the lexer and the grammar, so it
// must be one the lexer reads as exactly IDENT DOT IDENT with those values.
TEST_F(SqlExprParser, QualifiedNamesTakenWithoutParsingAreWhatTheLexerReads) {
  struct Case {
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"T.X", true},          {"goods.Price_1", true}, {"[My Table].[a b]", true}, {"[T].X", true},
      {"T.[]", true},         {"\xC4T.\xD6X", true},   {"TRUEX.BETWEENS", true},   {"T.AND", false},
      {"between.X", false},   {"T.[AND]", true},       {"T .X", false},            {"T. X", false},
      {"T.X ", false},        {"T.1X", false},         {"_T.X", false},            {"T._X", false},
      {"T.X.Y", false},       {"[T.X", false},         {"T.[X", false},            {"T.[X[Y]", false},
      {"T.X(1)", false},      {"T.X/*c*/", false},     {"T.", false},              {".X", false},
      {"X", false},           {"T.X-1", false},
  };
  for (const Case& c : cases) {
    std::string_view qualifier, name;
    const bool taken = SplitQualifiedName(c.text, qualifier, name);
    EXPECT_EQ(taken, c.taken) << c.text;
    if (!taken) continue;
    TExprLexer lexer(c.text);
    EXPECT_EQ(lexer.yylex(), exprtok::kIdent) << c.text;
    EXPECT_EQ(lexer.GetText(), qualifier) << c.text;
    EXPECT_EQ(lexer.yylex(), exprtok::kDot) << c.text;
    EXPECT_EQ(lexer.yylex(), exprtok::kIdent) << c.text;
    EXPECT_EQ(lexer.GetText(), name) << c.text;
    EXPECT_EQ(lexer.yylex(), exprtok::kEnd) << c.text;
  }
}

// A column compared with a whole number is read in one pass: the tokens are
// the lexer's, and every other form is left to the lexer.
TEST_F(SqlExprParser, AColumnComparedWithAWholeNumberIsReadAsTheLexerReadsIt) {
  const char* const taken[] = {"goods.ID = 54321", "ID=5", " T . X <> -12 ", "[My T].[a b]>=+7", "T.X<3",
                               "x >0", "\xC4T.\xD6X <= 0", "T.X>  007"};
  const char* const left[] = {"T.X = 5.5", "T.X = 5.", "T.X = .5", "T.X = 'a'", "T.X = - 5", "T.X = 5 AND Y = 1",
                              "T.X <0x1F>", "T.X == 5", "T.X\t= 5", "T.AND = 5", "NOT = 5", "T.X = 5E", "T.X = #1#",
                              "T.X = $1F", "T.X = Y", "T.X != 5", "T.X = 5 /*c*/", "T..X = 5", "5 = T.X", ""};
  for (const char* text : taken) {
    ColumnComparisonTokens simple;
    ASSERT_TRUE(ReadColumnComparison(text, simple)) << text;
    TExprLexer lexer(text);
    std::vector<std::pair<int, std::string>> lexed;
    for (int token = lexer.yylex(); token != exprtok::kEnd; token = lexer.yylex())
      lexed.emplace_back(token, token >= exprtok::kIdent && token <= exprtok::kHex ? lexer.GetText() : "");
    std::vector<std::pair<int, std::string>> read;
    if (!simple.qualifier.empty()) {
      read.emplace_back(exprtok::kIdent, std::string(simple.qualifier));
      read.emplace_back(exprtok::kDot, "");
    }
    read.emplace_back(exprtok::kIdent, std::string(simple.name));
    read.emplace_back(simple.relation, "");
    read.emplace_back(simple.numberKind, std::string(simple.number));
    EXPECT_EQ(read, lexed) << text;
  }
  for (const char* text : left) {
    ColumnComparisonTokens simple;
    EXPECT_FALSE(ReadColumnComparison(text, simple)) << text;
  }
}

// Every keyword in any letter case, and no name that merely starts or ends
// like one.
TEST_F(SqlExprParser, KeywordsAreTheWordsTheGrammarNames) {
  const std::pair<const char*, int> keywords[] = {
      {"AND", exprtok::kAnd}, {"OR", exprtok::kOr}, {"XOR", exprtok::kXor}, {"NOT", exprtok::kNot},
      {"MOD", exprtok::kMod}, {"TRUE", exprtok::kTrue}, {"FALSE", exprtok::kFalse}, {"LIKE", exprtok::kLike},
      {"STRING", exprtok::kStringType}, {"FLOAT", exprtok::kFloatType}, {"INTEGER", exprtok::kIntegerType},
      {"BOOLEAN", exprtok::kBooleanType}, {"SHL", exprtok::kShl}, {"SHR", exprtok::kShr}, {"IN", exprtok::kIn},
      {"BETWEEN", exprtok::kBetween}, {"DIV", exprtok::kDiv}, {"CASE", exprtok::kCase}, {"WHEN", exprtok::kWhen},
      {"THEN", exprtok::kThen}, {"ELSE", exprtok::kElse}, {"IF", exprtok::kIf}, {"CAST", exprtok::kCast},
      {"ESCAPE", exprtok::kEscape}, {"AS", exprtok::kAs}, {"END", exprtok::kEnd_}, {"NULL", exprtok::kNull}};
  for (const auto& [word, token] : keywords) {
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(TExprLexer(word).yylex(), token) << word;
    EXPECT_EQ(TExprLexer(lower).yylex(), token) << lower;
    EXPECT_EQ(TExprLexer(std::string(word) + "S").yylex(), exprtok::kIdent) << word;
    EXPECT_EQ(TExprLexer(std::string("Q") + word).yylex(), exprtok::kIdent) << word;
    EXPECT_EQ(TExprLexer(std::string(word).substr(1)).yylex() == token, false) << word;
  }
  EXPECT_EQ(exprKeywordToken(""), 0);
  EXPECT_EQ(exprKeywordToken("BETWEENS"), 0);
}

// One table T of one row (S 'ab', N 2), found by its name in a scope.
struct OneRowTable {
  OneRowTable() : rows(std::vector<TSQLBaseTable*>{}) {
    rows.AddField("S", "S", false, 0, 0, false, -1, nullptr, nullptr, 10, dtString);
    rows.AddField("N", "N", false, 0, 0, false, -1, nullptr, nullptr, 0, dtInteger);
    rows.AppendRow();
    rows.Fields.Items(0)->SetAsString("ab");
    rows.Fields.Items(1)->SetAsInteger(2);
    table = std::make_unique<TSQLMemoryTable>(nullptr, "T", &rows);
    table->SetActive(true);
    table->First();
    scope.table = table.get();
  }
  TMemResultSet rows;
  std::unique_ptr<TSQLMemoryTable> table;
  testing::TestScope scope;
};

// The facts a parse records: Complex and UsesFunctions, ColumnRefs,
// DefaultTableRefs, SingleColumnField, how many FieldIndexes, ReferencedNames.
std::string factsOf(const TExprParser& parser) {
  std::string facts = std::to_string(parser.Complex) + std::to_string(parser.UsesFunctions) + " " +
                      std::to_string(parser.ColumnRefs) + " " + std::to_string(parser.DefaultTableRefs) + " " +
                      std::to_string(parser.SingleColumnField) + " " + std::to_string(parser.FieldIndexes.size());
  for (const std::string& name : parser.ReferencedNames) facts += " " + name;
  return facts;
}

// A column compared with one literal is built without the parser, through
// the grammar's own actions: what it builds, the facts it records and the
// errors it raises, in their order, must be those of the grammar's run.
TEST_F(SqlExprParser, ComparisonsTakenWithoutParsingAreWhatTheGrammarBuilds) {
  OneRowTable one;
  TSQLMemoryTable& table = *one.table;
  testing::TestScope& scope = one.scope;

  struct Built {
    bool taken = false;
    std::string outcome;  // the value's type and text, or the error
    std::vector<int32_t> codes;
    std::string facts;
  };
  auto build = [&](const std::string& text, bool withoutParsing) {
    Built built;
    reported.clear();
    TExprParser parser(&scope, &table);
    try {
      ExprBuilder builder(parser, text);
      // Taken when the grammar does not run, also when the actions raise.
      built.taken = withoutParsing;
      if (!withoutParsing || !builder.buildComparison()) {
        built.taken = false;
        if (builder.run() != 0) throw std::runtime_error("syntax: " + builder.ErrorText);
      }
      ExprPtr result = builder.takeResult();
      built.outcome = std::string(ExprTypeName(result->GetExprType())) + " " + result->GetAsString();
    } catch (const std::exception& e) {
      built.outcome = std::string("error ") + e.what();
    }
    built.codes = reported;
    built.facts = factsOf(parser);
    return built;
  };
  struct Case {
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"T.N = 2", true},        {"t.s <> 'ab'", true},      {"[T].[N] >= 1.5", true}, {"T.N < -3", true},
      {"T.S > <0x6162>", true}, {"T.N <= $1F", true},       {"T.S = 'it''s'", true},  {"T.N = 'x'", true},
      {"T.X = 1", true},        {"U.N = 1", true},          {"NOW > 1", true},        {"NOSUCH <> 1", true},
      {"T.N = #1/1/2001#", true}, {"T.N = #13/45/2001#", false}, {"T.N = 1 + 1", false}, {"T.N = T.N", false},
      {"(T.N = 2)", false},     {"T.N = NULL", false},      {"T.N IN (1)", false},    {"T.N = - 2", false},
      {"T.N =", false},         {"T.N = 2 2", false},       {"NOT T.N = 2", false},   {"T.N(1) = 2", false},
  };
  for (const Case& c : cases) {
    const Built fast = build(c.text, true), parsed = build(c.text, false);
    EXPECT_EQ(fast.taken, c.taken) << c.text;
    EXPECT_EQ(fast.outcome, parsed.outcome) << c.text;
    EXPECT_EQ(fast.codes, parsed.codes) << c.text;
    EXPECT_EQ(fast.facts, parsed.facts) << c.text;
  }
  EXPECT_EQ(build("[T].[N] >= 1.5", true).outcome, "Boolean TRUE") << "the integer column read as a number";
}

// A text that is one qualified name is built without a builder: its node,
// the facts it records and the errors it raises must be those of the
// grammar's run (which the parser reports once more as 501).
TEST_F(SqlExprParser, QualifiedNamesBuiltWithoutTheGrammarAreWhatItBuilds) {
  OneRowTable one;
  TSQLMemoryTable& table = *one.table;
  testing::TestScope& scope = one.scope;

  struct Built {
    std::string outcome;  // the value's type and text, or "error"
    std::vector<int32_t> codes;
    std::string facts;
  };
  auto build = [&](const std::string& text, bool grammar) {
    Built built;
    reported.clear();
    TExprParser parser(&scope, &table);
    try {
      ExprPtr owned;
      TExpression* result = nullptr;
      if (grammar) {
        ExprBuilder builder(parser, text);
        if (builder.run() != 0) throw std::runtime_error("syntax: " + builder.ErrorText);
        owned = builder.takeResult();
        result = owned.get();
      } else {
        parser.ParseExpression(text);
        result = parser.Result();
      }
      built.outcome = std::string(ExprTypeName(result->GetExprType())) + " " + result->GetAsString();
    } catch (const std::exception&) {
      built.outcome = "error";
    }
    built.codes = reported;
    built.facts = factsOf(parser);
    return built;
  };
  for (const char* text : {"T.N", "t.s", "[T].[N]", "T.X", "U.N", "T.[]", "T.NOW"}) {
    const Built fast = build(text, false), parsed = build(text, true);
    EXPECT_EQ(fast.outcome, parsed.outcome) << text;
    std::vector<int32_t> codes = parsed.codes;
    if (parsed.outcome == "error") codes.push_back(501);
    EXPECT_EQ(fast.codes, codes) << text;
    EXPECT_EQ(fast.facts, parsed.facts) << text;
  }
  EXPECT_EQ(build("t.s", false).facts, "00 1 1 0 1 T.S");
}

TEST_F(SqlExprParser, LogicalChainsAreOneNodeWhateverTheirLength) {
  std::string text = "1 = 0";
  constexpr int kTerms = 50000;
  for (int i = 1; i < kTerms; ++i) text += " OR " + std::to_string(i) + " = 0";
  TExprParser parser(nullptr, nullptr);
  parser.ParseExpression(text);
  auto* chain = dynamic_cast<TBinaryOp*>(parser.Result());
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->Operands.size(), static_cast<size_t>(kTerms));
  EXPECT_FALSE(chain->GetAsBoolean());
  // A chain of another operator inside parentheses stays a node of its own.
  parser.ParseExpression("(1 = 1 AND 2 = 2) OR 1 = 0 OR 2 = 0");
  chain = dynamic_cast<TBinaryOp*>(parser.Result());
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->Operator, opOr);
  EXPECT_EQ(chain->Operands.size(), 3u);
  EXPECT_TRUE(chain->GetAsBoolean());
}

TEST_F(SqlExprParser, LongConcatenationsReadInOnePass) {
  std::string text = "'a'";
  constexpr int kTerms = 8000;
  for (int i = 1; i < kTerms; ++i) text += " + 'a'";
  TExprParser parser(nullptr, nullptr);
  parser.ParseExpression(text);
  EXPECT_EQ(parser.Result()->GetAsString(), std::string(kTerms, 'a'));
  EXPECT_EQ(parser.Result()->GetMaxLen(), kTerms);
}

}  // namespace
}  // namespace mxesql
