// The compiler: postfix shape, precedence, defaults, aliases and the compile
// errors, over the fixture table.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "expr/code_block.h"
#include "expr_fixture.h"

namespace mxe::expr_test {
namespace {

// The postfix program as words: fields F<number>@<row>, constants as text or
// number, operator and function rows as r<row>.
std::string disassemble(const uint8_t* code) {
  std::string out;
  // The program starts at programOffset; each instruction begins with a 16-bit opcode word, and
  // the word -1 ends the program.
  const uint8_t* p = code + expr::programOffset(code);
  for (;;) {
    const int16_t op = expr::loadWord(p);
    if (op == -1) break;
    if (!out.empty()) out += ' ';
    // Opcodes 0 to 5 read fields: the word after the opcode is the field number, and the opcode
    // itself is printed after '@' (F1@0 for NAME, F4@4 for QTY).
    if (op >= 0 && op <= 5) {
      out += "F" + std::to_string(os::load_le16(p + 2)) + "@" + std::to_string(op);
    } else if (op == 6) {
      // A text constant keeps its length at p + 2 and its bytes from p + 4, so quotes inside it
      // print as they are.
      out += "'" + std::string(reinterpret_cast<const char*>(p + 4), os::load_le16(p + 2)) + "'";
    } else if (op == 7) {
      char buffer[32];
      // A number constant is a double at p + 2; "%g" prints the compiler's default arguments such
      // as 32767 without decimals.
      std::snprintf(buffer, sizeof buffer, "%g", expr::loadDouble(p + 2));
      out += buffer;
    } else {
      out += "r" + std::to_string(op);
    }
    // Instructions differ in length, so the walk steps by instructionSize rather than by a fixed
    // width.
    p += expr::instructionSize(p);
  }
  return out;
}

class ExprCompilerTest : public ExprFixtureTest {
 protected:

  // Failures come back as "error <number>" so one table column can hold either a postfix program
  // or the expected error.
  std::string shape(const std::string& text) {
    uint8_t* code = expr::exprCompile(&host.task(), text);
    if (!code) return "error " + std::to_string(expr::lastExprError(&host.task()).number);
    std::string out = disassemble(code);
    expr::releaseCodeBlock(code);
    return out;
  }
};

TEST_F(ExprCompilerTest, PostfixFollowsPrecedenceAndDefaults) {
  // The postfix shows what the compiler adds: SUBS gets length 32767, STR width 10 and 0 decimals,
  // DTOC a 0, and ZR_VFGET the field's name as a text constant. Compilation stops at an unmatched
  // ')' or a ',' and keeps what came before, so "QTY = 1) QTY" compiles while "NAME = 1) QTY"
  // fails on its mistyped comparison first.
  struct Case {
    const char* text;
    const char* postfix;
  } cases[] = {
      {"NAME = 'A' .AND. QTY = 2", "F1@0 'A' r54 F4@4 2 r55 r68"},
      {"QTY - AMOUNT - 1", "F4@4 F3@4 r42 1 r42"},
      {"2 ^ 3 ^ 2", "2 3 r17 2 r17"},
      {"1 + 2 * 3 > 6 .OR. .F.", "1 2 3 r46 r37 6 r60 r13 r67"},
      {".NOT. ACTIVE = .T.", "F6@1 r14 r10 r57"},
      {"!ACTIVE", "F6@1 r15"},
      {"not ACTIVE", "F6@1 r16"},
      {"SUBS(NAME, 2)", "F1@0 2 32767 r92"},
      {"STR(AMOUNT)", "F3@4 10 0 r91"},
      {"DTOC(BORN)", "F5@2 0 r73"},
      {"ZR_VFGET(NAME, 4)", "F1@0 4 'NAME' r156"},
      {"NAME = 1) QTY", "error 7700"},
      {"QTY = 1) QTY", "F4@4 1 r55"},
      {"QTY, NAME", "F4@4"},
      {"FIELD->QTY", "F4@4"},
      {"fix->qty + FIX.QTY", "F4@4 F4@4 r37"},
      {"\"it's\" + 'say \"hi\"'", "'it's' 'say \"hi\"' r41"},
      {"QTY * -1", "F4@4 -1 r46"},
      {"1.AND..T.", "error 7700"},
      {"IIF(ACTIVE, BORN, BORN + 1)", "F6@1 F5@2 F5@2 1 r39 r85"},
      {"QKEYVAL('TAG')", "'TAG' r169"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(c.text), c.postfix) << c.text;
}

TEST_F(ExprCompilerTest, StrTakesFieldWidthOnlyInAreasOfKindOne) {
  // In an area of kind 1, STR of a field takes the field's width and decimals: AMOUNT gives 8 and
  // 2, QTY width 5 with strDecimals 3.
  host.task().areas[host.task().currentArea].kind = 1;
  host.task().strDecimals = 3;
  EXPECT_EQ(shape("STR(AMOUNT)"), "F3@4 8 2 r91");
  // A field without decimals takes the task's default decimals: stored keys depend on it.
  EXPECT_EQ(shape("STR(QTY)"), "F4@4 5 3 r91");
  EXPECT_EQ(shape("STR(QTY, 3)"), "F4@4 3 3 r91");
  // A constant has no field width, so STRZERO falls back to width 10 and the task's 3 decimals.
  EXPECT_EQ(shape("STRZERO(1)"), "1 10 3 r124");
}

TEST_F(ExprCompilerTest, ErrorsCarryTheirNumbers) {
  struct Case {
    const char* text;
    int32_t error;
  } cases[] = {
      {"NAME +", 7400},          {"NAME ~ 1", 7200},         {"(NAME = 'A'", 7500},
      {"'abc", 7600},            {"UPPER(NAME", 7500},       {"UPPER(NAME QTY)", 7200},
      {"UPPER(NAME,", 7500},     {"NOFUNC(1)", 6400},        {"UD05FUNC()", 6400},
      {"SUBSTR(NAME)", 6600},    {"UPPER(QTY)", 7700},       {"NOPE = 1", 7400},
      {"XX->NAME", 6300},        {"-QTY", 7200},             {"NAME QTY", 7200},
      {"", 7400},                {"SUBSTRING(NAME, 1)", 6400}, {"TRUENAME", 7200},
      {"notable", 7400},         {"QTY + 'a'", 7700},         {"# 1", 7400},
  };
  // An empty text fails like a missing operand ("NAME +"): both give 7400.
  for (const Case& c : cases) EXPECT_EQ(shape(c.text), "error " + std::to_string(c.error)) << c.text;
}

TEST_F(ExprCompilerTest, LimitsOfStacksAndCode) {
  auto nested = [](int values) {
    std::string text = "1";
    // nested(3) is "1+(1+(1))": all three ones are pushed before the first addition, so n values
    // need n stack places.
    for (int i = 1; i < values; ++i) text = "1+(" + text + ")";
    return text;
  };
  // Right-nesting keeps every value on the stack: 18 fit, 19 do not.
  EXPECT_NE(shape(nested(18)).rfind("error", 0), 0u);
  EXPECT_EQ(shape(nested(19)), "error 7000");
  // Sixty-five parentheses around a single value exceed the nesting bound though the stack needs
  // only one place.
  EXPECT_EQ(shape(std::string(65, '(') + "1" + std::string(65, ')')), "error 7000");
  // A 33000-byte text constant does not fit into a code block, which gives the same 7000 as the
  // stack limits.
  EXPECT_EQ(shape("'" + std::string(33000, 'x') + "'"), "error 7000");
}

// Negations nest like parentheses and share their bound: a long run of them
// in a user's text is refused, never compiled by recursing without end.
TEST_F(ExprCompilerTest, RunsOfNegationsAreBoundedLikeParentheses) {
  auto repeated = [](const std::string& part, int times, const std::string& tail) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text + tail;
  };
  struct Case {
    std::string text;
    const char* postfix;
  } cases[] = {
      {repeated("!", 2, "ACTIVE"), "F6@1 r15 r15"},
      {repeated("!", 65, ".T."), "error 7000"},
      {repeated("!", 100000, ".T."), "error 7000"},
      {repeated(".NOT. ", 100000, "ACTIVE"), "error 7000"},
      {repeated("NOT ", 100000, "ACTIVE"), "error 7000"},
      {repeated("!(", 40, ".T.") + std::string(40, ')'), "error 7000"},
      {"QTY > 1 .AND. " + repeated("!", 100000, ".T."), "error 7000"},
  };
  // Only the first 40 characters go into a failure message, since some texts are 100000 negations
  // long.
  for (const Case& c : cases) EXPECT_EQ(shape(c.text), c.postfix) << c.text.substr(0, 40);
  // Up to the bound a run compiles and evaluates: 63 negations of .F., in
  // parentheses that take the last place.
  const std::string deep = repeated("!", 63, "(.F.)");
  uint8_t* code = expr::exprCompile(&host.task(), deep);
  ASSERT_NE(code, nullptr);
  expr::ExprValue value;
  // Sixty-three negations of .F. are an odd count, so the result is .T.
  ASSERT_TRUE(expr::evaluateToValue(&host.task(), code, value));
  EXPECT_TRUE(value.logical);
  expr::releaseCodeBlock(code);
}

TEST_F(ExprCompilerTest, MisspelledOperatorIsFixedInTheBlockNotInTheCallersText) {
  // The text is a const std::string, so any correction has to go into the block's own copy of the
  // source.
  const std::string text = "QTY => 5 .AND. QTY =< 50";
  const std::string before = text;
  uint8_t* code = expr::exprCompile(&host.task(), text);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(text, before);
  EXPECT_EQ(expr::codeSourceText(code), "QTY >= 5 .AND. QTY <= 50");
  EXPECT_EQ(disassemble(code), "F4@4 5 r32 F4@4 50 r35 r68");
  // 7900 is reported while exprCompile still returns code, so this error number does not stop the
  // compile.
  EXPECT_TRUE(host.reported(7900));
  expr::releaseCodeBlock(code);
}

TEST_F(ExprCompilerTest, ConditionsMustBeLogical) {
  // A condition with a numeric result is refused with 7800 and no block.
  uint8_t* code = expr::exprCompileCondition(&host.task(), "QTY + 1");
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(expr::lastExprError(&host.task()).number, 7800);
  code = expr::exprCompileCondition(&host.task(), "QTY > 1");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(expr::exprResultType(&host.task()), 'L');
  // The block records the area it was compiled in, here the task's current area.
  EXPECT_EQ(expr::codeCompileArea(code), host.task().currentArea);
  expr::releaseCodeBlock(code);
}

// Text from a soup of tokens and stray bytes either compiles and evaluates or
// is refused with an expression error; nothing reads or writes out of bounds.
TEST_F(ExprCompilerTest, ArbitraryTextIsRefusedCleanly) {
  static const char* const kTokens[] = {
      "NAME", "QTY", "AMOUNT", "BORN", "ACTIVE", "FIX->", "FIELD.", "'ab'", "\"x", "12", "-3.5", ".5", "1.",
      "+", "-", "*", "/", "%", "^", "=", "==", "<>", "#", "$", "<=", "=>", ">", "LIKE", ".AND.", ".OR.", "OR",
      ".NOT.", "!", "not ", ".T.", "FALSE", "(", ")", ",", " ", "SUBSTR(", "UPPER(", "STR(", "IIF(", "DTOS(",
      "CTOD(", "TRANSFORM(", "PADL(", "SQLLIKE(", "ZR_VFGET(", "QKEYVAL(", "SPACE(", "LEN(", "YEAR(", "\x01",
      "\xff", "'", "@", "->", "."};
  // A fixed seed makes every run build the same 3000 texts, so a failure can be reproduced from
  // its printed text.
  std::mt19937 random(20261212);
  std::uniform_int_distribution<size_t> pick(0, std::size(kTokens) - 1), count(1, 12);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (size_t n = count(random); n > 0; --n) text += kTokens[pick(random)];
    // The error is cleared first so a number left from an earlier text is not taken for this
    // one's.
    expr::clearExprError(&host.task());
    uint8_t* code = expr::exprCompile(&host.task(), text);
    const int32_t error = expr::lastExprError(&host.task()).number;
    if (!code) {
      EXPECT_TRUE(error >= 6300 && error <= 7900) << text << " gave " << error;
      continue;
    }
    expr::ExprValue value;
    // The evaluation's outcome is not checked: the test only needs it to return for every compiled
    // text.
    expr::evaluateToValue(&host.task(), code, value);
    expr::releaseCodeBlock(code);
  }
}

}  // namespace
}  // namespace mxe::expr_test
