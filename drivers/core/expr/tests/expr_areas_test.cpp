// Expressions across work areas, the seams to the order layer, key forms of
// results, and the counters the index builders read.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "area/table_area.h"
#include "expr_test_host.h"

namespace mxe::driver {
// The text every memo of the test profile reads as.
std::optional<std::string>& testProfileMemoText();
}  // namespace mxe::driver

namespace mxe::expr_test {
namespace {

class ExprAreasTest : public ::testing::Test {
 protected:
  ExprHost host;
  WORKAREA* fixture = nullptr;
  void SetUp() override {
    fixture = host.createFixture();
    ASSERT_NE(fixture, nullptr);
  }
  void TearDown() override { expr::setOrderHooks({}); }

  WORKAREA* createOther(uint16_t kind) {
    WORKAREA* other = host.createTable("other.dbf", "OTH",
                                       {{"CODE", 'C', 4, 0}, {"N", 'N', 3, 0}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}},
                                       {" ABCD  720010203T"}, kind);
    host.task().currentArea = fixture->areaNumber;
    return other;
  }

  // The raw result of exprExecute / exprEvaluateKey as a double.
  double rawNumber(const std::string& text, bool key) {
    uint8_t* code = expr::exprCompile(&host.task(), text);
    EXPECT_NE(code, nullptr) << text;
    if (!code) return -1;
    const uint8_t* result = key ? expr::exprEvaluateKey(&host.task(), code) : expr::exprExecute(&host.task(), code);
    double v = -1;
    if (result) std::memcpy(&v, result, 8);
    expr::releaseCodeBlock(code);
    return v;
  }
};

TEST_F(ExprAreasTest, FieldsOfOtherAreasReadDirectlyOrThroughTheHost) {
  for (const uint16_t kind : {uint16_t(2), uint16_t(3)}) {
    SCOPED_TRACE(kind == 2 ? "same kind: read directly" : "other kind: through the host");
    WORKAREA* other = createOther(kind);
    ASSERT_NE(other, nullptr);
    TASKSTATE& task = host.task();
    EXPECT_EQ(evaluate(task, "OTH->CODE + FIX->NAME").value.text, "ABCDMiller    ");
    EXPECT_EQ(evaluate(task, "OTH->N + QTY").value.number, 49);
    EXPECT_EQ(evaluate(task, "DTOS(OTH.D)").value.text, "20010203");
    EXPECT_TRUE(evaluate(task, "OTH->L .AND. ACTIVE").value.logical);
    // Table functions answer for the area the expression was compiled in.
    EXPECT_EQ(evaluate(task, "ALIAS() + STR(SELECT(), 1, 0) + OTH->CODE").value.text, "FIX1ABCD");
    EXPECT_EQ(task.currentArea, fixture->areaNumber);
    host.dbf().dbfClose(other);
    task.areas[other->areaNumber] = AREAENTRY{};
  }
}

uint16_t fakeControllingOrder(WORKAREA*) { return 3; }
std::string fakeKeyText(WORKAREA*) { return std::string(300, 'K'); }
int tagCalls = 0;
uint16_t fakeTagKey(WORKAREA*, std::string_view tag, bool, expr::OrderKey& key) {
  ++tagCalls;
  // Positioning a tag evaluates keys with the same scratch buffer.
  uint8_t* code = expr::exprCompile(ExprHost::current->task().currentArea ? &ExprHost::current->task() : nullptr,
                                    "CITY + CITY + CITY");
  expr::exprExecute(&ExprHost::current->task(), code);
  expr::releaseCodeBlock(code);
  if (tag == "BYNAME") {
    key.keyType = 'C';
    key.bytes = "Miller";
    return 2;
  }
  if (tag == "BYQTY") {
    key.keyType = 'N';
    key.number = 42;
    return 4;
  }
  if (tag == "BYDATE") {
    key.keyType = 'D';
    key.number = 2448029;  // 17 May 1990
    return 5;
  }
  if (tag == "BYFLAG") {
    key.keyType = 'L';
    key.bytes = "F";
    return 6;
  }
  return 0;
}
// The key types the compile sees; GONE is a tag the compile sees and the run does not.
char fakeTagKeyType(WORKAREA*, std::string_view tag) {
  for (const auto& [name, type] : {std::pair{"BYNAME", 'C'}, std::pair{"BYQTY", 'N'}, std::pair{"BYDATE", 'D'},
                                   std::pair{"BYFLAG", 'L'}, std::pair{"GONE", 'N'}})
    if (tag == name) return type;
  return 0;
}

TEST_F(ExprAreasTest, PendingRelationsArePositionedBeforeTheirFieldsAreRead) {
  WORKAREA* child = host.createTable("child.dbf", "CHILD", {{"CODE", 'C', 4, 0}}, {" AAAA", " BBBB"});
  ASSERT_NE(child, nullptr);
  host.task().currentArea = fixture->areaNumber;
  DBRELINFO relation{};
  child->pendingRelation = &relation;
  int forced = 0;
  host.onChildForce = [&](DBRELINFO* r) {
    EXPECT_EQ(r, &relation);
    ++forced;
    // The relation's own key evaluation runs in the same scratch buffer.
    EXPECT_EQ(evaluate(host.task(), "REPLICATE").error, 7400);
    EXPECT_EQ(evaluate(host.task(), "SPACE(20000)").value.text.size(), 20000u);
    host.go(child, 2);
  };
  EXPECT_EQ(evaluate(host.task(), "NAME + CHILD->CODE + CITY").value.text, "Miller    BBBBBerlin  ");
  EXPECT_EQ(forced, 1);
  EXPECT_EQ(child->pendingRelation, nullptr);
  EXPECT_EQ(evaluate(host.task(), "CHILD->CODE").value.text, "BBBB");
  EXPECT_EQ(forced, 1);
}

TEST_F(ExprAreasTest, CompilingInAnAreaLeavesTheCurrentAreaAlone) {
  WORKAREA* other = createOther(2);
  ASSERT_NE(other, nullptr);
  uint8_t* code = expr::exprCompileInArea(other, "CODE + FIX->NAME");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(host.task().currentArea, fixture->areaNumber);
  EXPECT_EQ(expr::codeCompileArea(code), other->areaNumber);
  expr::releaseCodeBlock(code);
  EXPECT_EQ(expr::exprCompileInArea(other, "CODE", true), nullptr);
  EXPECT_EQ(expr::lastExprError(&host.task()).number, 7800);
  EXPECT_EQ(expr::exprCompileInArea(other, "NAME"), nullptr);
  EXPECT_EQ(expr::lastExprError(&host.task()).number, 7400);
  EXPECT_EQ(expr::lastExprError(&host.task()).text, "NAME");
}

TEST_F(ExprAreasTest, OrderFunctionsGoThroughTheOrderHooks) {
  TASKSTATE& task = host.task();
  EXPECT_EQ(evaluate(task, "ORDER()").value.number, 0);
  expr::setOrderHooks({fakeControllingOrder, fakeKeyText, fakeTagKey, fakeTagKeyType});
  EXPECT_EQ(evaluate(task, "ORDER()").value.number, 3);
  // The key text is bounded by its 256-byte buffer.
  EXPECT_EQ(evaluate(task, "ORDKEY()").value.text, std::string(255, 'K'));
  EXPECT_EQ(evaluate(task, "NAME + QKEYVAL('BYNAME')").value.text, "Miller    Miller");
  EXPECT_EQ(expr::qkeyvalOrder(&task), 2);
  // QKEYVAL of a tag compiles as the tag's key type, and runs as it.
  EXPECT_EQ(rawNumber("QKEYVAL('BYQTY')", false), 42);
  EXPECT_EQ(expr::exprResultType(&task), 'N');
  EXPECT_EQ(evaluate(task, "QKEYVAL('BYQTY') * 2").value.number, 84);
  EXPECT_EQ(rawNumber("QKEYVAL('BYDATE')", false), 2448029);
  EXPECT_EQ(expr::exprResultType(&task), 'd');
  EXPECT_EQ(evaluate(task, "DTOS(QKEYVAL('BYDATE'))").value.text, "19900517");
  EXPECT_FALSE(evaluate(task, "QKEYVAL('BYFLAG')").value.logical);
  EXPECT_EQ(expr::exprResultType(&task), 'L');
  EXPECT_EQ(evaluate(task, "UPPER(QKEYVAL('BYQTY'))").error, 7700);
  EXPECT_EQ(evaluate(task, "QKEYVAL('NOSUCH')").value.text, "");
  // A key whose type is not the compiled one gives that type's empty value.
  EXPECT_EQ(evaluate(task, "QKEYVAL('GONE') + 1").value.number, 1);
  expr::setOrderHooks({fakeControllingOrder, fakeKeyText, fakeTagKey});
  EXPECT_EQ(evaluate(task, "QKEYVAL('BYQTY') + '|'").value.text, "|");
  tagCalls = 0;
  EXPECT_EQ(evaluate(task, "QKEYVAL('" + std::string(256, 'T') + "')").value.text, "");
  EXPECT_EQ(tagCalls, 0);
}

TEST_F(ExprAreasTest, KeyFormsOfDates) {
  const double julian = rawNumber("STOD('19900517')", false);
  EXPECT_EQ(julian, 2448029);
  EXPECT_EQ(rawNumber("BORN", true), julian);
  EXPECT_EQ(expr::exprResultType(&host.task()), 'd');
  host.go(fixture, 2);
  EXPECT_EQ(rawNumber("BORN", true), 0);
  // Areas of kind 1 hold the empty date as 1e100, which is still empty.
  host.task().areas[fixture->areaNumber].kind = 1;
  EXPECT_EQ(rawNumber("BORN", false), 1e100);
  EXPECT_TRUE(evaluate(host.task(), "EMPTY(BORN)").value.logical);
}

TEST_F(ExprAreasTest, MemoFieldsAre240CharactersWhenReadDirectly) {
  // The fixture has no memo file; its CITY field stands in for a memo field,
  // read as the memo format finds it stored.
  driver::TableArea* table = driver::tableOf(fixture);
  table->fields[1].type = 'M';
  driver::testProfileMemoText() = std::string(300, 'm');
  TASKSTATE& task = host.task();
  EXPECT_EQ(evaluate(task, "CITY").value.text, std::string(240, 'm'));
  driver::testProfileMemoText() = "short";
  EXPECT_EQ(evaluate(task, "CITY").value.text, "short" + std::string(235, ' '));
  // Pending memo texts are read only when the caller asks for them.
  table->memoCache.put("pending", 1);
  uint8_t* code = expr::exprCompile(&task, "TRIM(CITY)");
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(expr::exprExecute(&task, code, true)), "pending");
  EXPECT_STREQ(reinterpret_cast<const char*>(expr::exprExecute(&task, code, false)), "short");
  // Once written, a text no longer stands in for the memo: another
  // record's keys never read it.
  table->memoCache.entries()[1].pending = false;
  table->memoCache.donePending();
  EXPECT_STREQ(reinterpret_cast<const char*>(expr::exprExecute(&task, code, true)), "short");
  expr::releaseCodeBlock(code);
  driver::testProfileMemoText().reset();
  // Through the host a memo gives its whole text; an empty memo one blank.
  host.task().areas[fixture->areaNumber].kind = 3;
  WORKAREA* other = createOther(2);
  ASSERT_NE(other, nullptr);
  host.task().currentArea = other->areaNumber;
  host.memo = std::string(300, 'm');
  EXPECT_EQ(evaluate(task, "FIX->CITY").value.text, std::string(300, 'm'));
  host.memo = "";
  EXPECT_EQ(evaluate(task, "FIX->CITY").value.text, " ");
}

TEST_F(ExprAreasTest, TrimmedBlanksAreCountedWhileAsked) {
  TASKSTATE& task = host.task();
  evaluate(task, "TRIM(NAME)");
  expr::startTrimmedBlankCount(&task);
  EXPECT_EQ(evaluate(task, "TRIM(NAME) + RTRIM(CITY)").value.text, "MillerBerlin");
  EXPECT_EQ(expr::stopTrimmedBlankCount(&task), 6);
  evaluate(task, "TRIM(NAME)");
  expr::startTrimmedBlankCount(&task);
  EXPECT_EQ(expr::stopTrimmedBlankCount(&task), 0);
}

TEST_F(ExprAreasTest, EighteenStackedValuesEvaluate) {
  std::string text = "1";
  for (int i = 1; i < 18; ++i) text = "1+(" + text + ")";
  EXPECT_EQ(evaluate(host.task(), text).value.number, 18);
}

}  // namespace
}  // namespace mxe::expr_test
