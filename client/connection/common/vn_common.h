// Enumerations that the connection's requests share with the components that
// call them: where a table's statement runs, its driver type and commit
// level, date formats, server progress, and the dataset's fetch modes and
// results. Their ordinals travel in the request fields.
#pragma once

#include <cstdint>

namespace vantor {

enum TAccessMethod : uint8_t { amLocal = 0, amServer = 1 };

enum TVantorTableType : uint8_t { ttZRNONE, ttZRNTX, ttZRFOX, ttZRNZR, ttZRNZR_DBT };

enum TVantorCommitLevel : uint8_t { clFull, clNormal, clNone };

enum TVantorDateFrmt : uint8_t {
  dfAmerican, dfAnsi, dfBritish, dfFrench, dfGerman, dfItalian, dfSpanish, dfWinDefault
};

enum TxProgressStatus : uint8_t { psXStart, psXProgress, psXEnd };

// The dataset's fetch direction and the result of one fetched record.
enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

}  // namespace vantor
