// The filter builder's actions on a work area, through the host's callbacks
// with the area made the task's current area for each call, and what the
// dialog offers of the area: its fields (or the alias field list) and tags.
#pragma once

#include "area/table_area.h"
#include "filter_builder/filter_builder.h"
#include "mxe_driver.h"

namespace mxe::driver {

class CoreBuilderArea final : public BuilderArea {
 public:
  CoreBuilderArea(WORKAREA* area, TableArea& table) : area_(area), table_(table) {}

  void clearFilter() override;
  bool setFilter(const std::string& text) override;
  bool hasFilterOrQuery() override;
  std::string filterText() override;
  int32_t countRecords() override;
  int rateExpression(const std::string& text) override;
  std::string hostText(int32_t number) override;

 private:
  WORKAREA* area_;
  TableArea& table_;
};

// The field list: the alias field list when the area has one (without G, M
// and V fields), else the area's own fields as the host describes them
// (without B, G, M, P and V fields), which a filter cannot compare.
std::vector<BuilderField> builderFields(WORKAREA* area, bool& fromAliasList);

// Every open order of the table, in slot order.
std::vector<BuilderTag> builderTags(TableArea& table);

}  // namespace mxe::driver
