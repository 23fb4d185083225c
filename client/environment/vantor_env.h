// TVantorEnv: the engine-wide settings of a program (date format and
// century, epoch, deleted records, exact and soft seek, lock time-out, memo
// block size, optimistic buffering, error level and error function). Each
// setting reaches the core engine in this process, a database server
// through a connection, or both (ApplyTo) the moment it is set, and the
// program's short date format follows the engine's. Tables that open later
// copy the settings of the first environment component found.
#pragma once

#include <cstdint>

#include "server_api/server_connection.h"
#include "table/environment_link.h"
#include "vcl/enum_set.h"
#include "zr_api.h"

namespace vantor {

enum class TVantorApplyType { atLocal, atServer };
using TVantorApplyTo = vcl::TEnumSet<TVantorApplyType>;

class TVantorEnv : public TVantorEnvBase {
 public:
  explicit TVantorEnv(vcl::TComponent* owner = nullptr);
  ~TVantorEnv() override;

  void Loaded() override;
  bool AppliesTo(TAccessMethod method) const override;
  TVantorTableSettings TableSettings() const override;
  // The engine's date code and century of the program's short date format
  // as it stands.
  std::optional<TVantorDateSettings> ProgramDateSettings() const override;

  TVantorApplyTo ApplyTo() const noexcept { return FVantorApplyTo; }
  void SetApplyTo(TVantorApplyTo value) noexcept { FVantorApplyTo = value; }
  ServerConnection* VantorConnection() const noexcept { return FVantorConnection; }
  void SetVantorConnection(ServerConnection* value);
  bool AutoRefresh() const noexcept { return FAutoRefresh; }
  void SetAutoRefresh(bool value) noexcept { FAutoRefresh = value; }

  bool Century() const noexcept { return FCentury; }
  void SetCentury(bool value);
  TVantorDateFrmt DateFormat() const noexcept { return FDateFormat; }
  void SetDateFormat(TVantorDateFrmt value);
  bool Deleted() const noexcept { return FDeleted; }
  void SetDeleted(bool value);
  int32_t LockTimeOut() const noexcept { return FLockTimeOut; }
  void SetLockTimeOut(int32_t value);
  uint16_t MemoBlockSize() const noexcept { return FMemoBlockSize; }
  void SetMemoBlockSize(uint16_t value);
  // False while the settings do not reach the local engine.
  bool OptimisticBuffer() const noexcept;
  void SetOptimisticBuffer(bool value);
  bool SoftSeek() const noexcept { return FSoftSeek; }
  void SetSoftSeek(bool value);
  bool Exact() const noexcept { return FExact; }
  void SetExact(bool value);
  int32_t Epoch() const noexcept { return FEpoch; }
  // 0 stands for 1900; other years are kept within 100 to 2999.
  void SetEpoch(int32_t value);
  bool CountNeedsRefresh() const noexcept { return FCountNeedsRefresh; }
  int32_t ErrorFunc() const noexcept { return FErrorFunc; }

  // Sets the local engine's error level; the previous one, 0 when the
  // settings do not reach the local engine.
  int32_t ErrorLevel(int32_t value);
  int32_t GetErrorLevel() const noexcept { return FErrorLevel; }
  // Installs the local engine's error function (none: -1 again); -1 when
  // the settings do not reach the local engine.
  int32_t SetErrorFunc(ZR_ERRORFUNC function, ZR_ERRORINFO* data);
  // An engine system property, of the local engine when the settings reach
  // it, else of the server; 0 when neither.
  int32_t SysProp(uint16_t item, void* data);

  // Over every table of the program's forms and data modules.
  void OpenDataSets();
  void CloseDataSets();
  // Only while AutoRefresh is set: the active tables re-read their records.
  void RefreshDataSets();

  // The engine code of a date format: its ordinal; for the system default
  // the code of the engine's format that writes dates as the program's
  // short date format reads them.
  static uint16_t EngineDateCode(TVantorDateFrmt format);

 protected:
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  bool local() const noexcept { return FVantorApplyTo.contains(TVantorApplyType::atLocal); }
  // The connection to send to, when the settings reach a connected server.
  ServerConnection* server() const;
  void ApplyShortDateFormat();
  // The open tables whose engine this component's own settings did not
  // reach learn the program's date texts from it.
  void ApplyDateSettingsToOtherTables();

  TVantorApplyTo FVantorApplyTo{TVantorApplyType::atLocal};
  ServerConnection* FVantorConnection = nullptr;
  bool FAutoRefresh = true;
  bool FCentury = true;
  TVantorDateFrmt FDateFormat = TVantorDateFrmt::dfWinDefault;
  bool FDeleted = false;
  int32_t FLockTimeOut = 1;
  uint16_t FMemoBlockSize = 64;
  bool FOptimisticBuffer = false;
  bool FSoftSeek = false;
  bool FExact = false;
  int32_t FEpoch = 1980;
  int32_t FErrorLevel = 0;
  bool FCountNeedsRefresh = false;
  int32_t FErrorFunc = -1;
};

}  // namespace vantor
