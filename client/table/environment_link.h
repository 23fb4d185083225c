// What a table needs of the program's environment and database components,
// which build on the table layer: the environment's engine settings, copied
// into each table when it opens, and a database's folder under an alias
// that tables name as their DatabaseName. The components themselves derive
// from these bases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "table/table_types.h"
#include "vcl/component.h"

namespace vantor {

// The engine settings a table copies at its open.
struct TVantorTableSettings {
  int32_t Epoch = 1980;
  int32_t ErrorLevel = 0;
  bool CountNeedsRefresh = false;
  int32_t ErrorFunc = -1;
  bool Century = true;
  bool Exact = false;
  bool SoftSeek = false;
  TVantorDateFrmt DateFormat = TVantorDateFrmt::dfWinDefault;
  // The engine's code of DateFormat, in step with the program's short date format.
  int16_t EngineDateCode = 0;
  int32_t MemoBlockSize = 64;
  bool Deleted = false;
};

// The date code and century under which an engine writes and reads date
// texts as the program's short date format does.
struct TVantorDateSettings {
  int16_t EngineDateCode = 0;
  bool Century = false;
};

class TVantorEnvBase : public vcl::TComponent {
 public:
  using vcl::TComponent::TComponent;
  // True when the settings are meant for tables of this access method.
  virtual bool AppliesTo(TAccessMethod method) const = 0;
  virtual TVantorTableSettings TableSettings() const = 0;
  // The date settings of the program's date texts, which the component
  // keeps whatever its settings apply to; none when it leaves them to others.
  virtual std::optional<TVantorDateSettings> ProgramDateSettings() const { return std::nullopt; }
};

class TVantorDatabaseBase : public vcl::TComponent {
 public:
  explicit TVantorDatabaseBase(vcl::TComponent* owner = nullptr);
  ~TVantorDatabaseBase() override;

  // The name tables give as DatabaseName, and the folder it stands for.
  virtual const std::string& DataPathAlias() const = 0;
  virtual const std::string& DataPath() const = 0;

  // Every database component of the process, in the order of creation.
  static const std::vector<TVantorDatabaseBase*>& All();
};

}  // namespace vantor
