// The filter builder of the current area's driver: the alias field list it
// may offer, and the dialog, which hands back the condition built in it.
#include <string>

#include "current_area.h"
#include "engine.h"
#include "errors.h"
#include "structure.h"

using namespace mxe7;

namespace {

constexpr int32_t kErrFieldNotFound = 1500;

}  // namespace

// Offers the current area's field `field` in the next filter builder under
// `alias`; a list of such fields replaces the area's own field list there.
MXE7_EXPORT int16_t zr_FilterAlias(const char* alias, const char* field) {
  return onCurrent<int16_t>("zr_FilterAlias", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    HostArea& host = *engine().currentArea();
    const int number = field != nullptr ? fieldNumber(host, field) : 0;
    if (number <= 0) {
      reportError(kErrFieldNotFound, field != nullptr ? field : "");
      return 0;
    }
    DBFILTERALIAS info{};
    info.alias = alias != nullptr ? alias : "";
    info.fieldName = field;
    info.fieldNumber = uint16_t(number);
    return truth(d.dbfFilterAlias(a, &info) != 0);
  });
}

// Lets the user build a filter for the current area, starting from
// `expression`; with the index list the dialog executes the filter it built
// on the area. Returns the condition built, empty when the user cancelled;
// without a host form the expression comes back as it was.
MXE7_EXPORT const char* zr_FilterDlg(void* owner, const char* expression, const char* caption,
                                     int16_t hasIndexList) {
  return onCurrent<const char*>("zr_FilterDlg", "", [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> const char* {
    const std::string initial(expression != nullptr ? expression : "");
    const std::string title(caption != nullptr ? caption : "");
    a->filterDialogMode = hasIndexList != 0 ? 1 : 0;
    a->filterDialogText = initial.c_str();
    a->filterDialogTitle = title.empty() ? nullptr : title.c_str();
    d.dbfFilterDlg(a, owner, nullptr);
    const char* built = a->filterDialogText;
    a->filterDialogText = nullptr;
    a->filterDialogTitle = nullptr;
    if (built == initial.c_str()) return engine().keepText(initial);  // no dialog was shown
    return engine().keepText(built != nullptr ? built : "");
  });
}
