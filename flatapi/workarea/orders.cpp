// The orders of a work area: the controlling order set through the object
// (remembered as its current order), indexes opened and created, and the
// position within the order.
#include <filesystem>

#include "base/text.h"
#include "base/truth.h"
#include "os/code_page.h"
#include "os/file.h"
#include "workarea/work_area.h"

namespace flatapi {

int32_t TMXEInterface::SetOrder(int16_t order) {
  if (SelectStep() <= 0) return 0;
  const int32_t result = Access().SetOrder(order);
  currentOrder_ = order;
  // The new order's name is asked as well; the answer is not kept.
  Selected([&](TableAccess& t) { return tableType_ == 1 ? t.IndexName(order) : t.TagName(order); });
  return result;
}

int32_t TMXEInterface::OrdSetFocus(const char* tagName) {
  if (SelectStep() <= 0) return 0;
  const std::string name = trimBlanks(textArgument(tagName));
  const int16_t order = Selected([&](TableAccess& t) { return t.TagArea(name.c_str()); });
  return SetOrder(order);
}

int32_t TMXEInterface::IndexOpen(const char* fileName) {
  if (SelectStep() <= 0) return 0;
  const std::string file(textArgument(fileName));
  if (accessMethod_ == kLocalAccess && !os::fileExists(file)) {
    throw EMXEInterfaceError("Index file not found: " + file);
  }
  const int16_t order = Access().IndexOpen(file.c_str());
  currentOrder_ = order;
  // A single-tag index becomes the controlling order at once.
  if (tableType_ == 1 || os::toUpper(file).find(".IDX") != std::string::npos) SetOrder(order);
  return order;
}

int32_t TMXEInterface::IndexTag(const char* fileName, const char* tagName, const char* keyExpression,
                                int16_t options, bool descending, const char* condition) {
  if (SelectStep() <= 0) return 0;
  const int16_t order =
      Access().IndexTag(fileName, tagName, keyExpression, options, truthArgument(descending), condition);
  currentOrder_ = order;
  return order;
}

void TMXEInterface::IndexClose() {
  Selected([](TableAccess& t) { return t.IndexClose(); });
  currentOrder_ = 0;
}

int32_t TMXEInterface::IndexOrd() {
  if (SelectStep() <= 0) return 0;
  return currentOrder_;
}

void TMXEInterface::OrderPosSet(double position) {
  Selected([&](TableAccess& t) { return t.OrderPosSet(position); });
  orderPosition_ = position;
}

double TMXEInterface::OrderPosGet() {
  if (SelectStep() <= 0) return 0.0;
  // The engine knows the position; a server is asked nothing and the
  // position last set through this object stands.
  if (EngineAccess* engine = LocalEngine()) return engine->OrderPosGet();
  return orderPosition_;
}

}  // namespace flatapi
