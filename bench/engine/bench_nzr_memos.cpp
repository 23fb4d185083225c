// Rewriting memos of large tables through the zr_ entry points: 1,000 of the
// table's memos, spread over it, get a text of another length, so that each
// write frees, moves or reuses blocks. ZMT (free runs), DBT and FPT memo
// files, opened exclusive and shared, and shared beside a second writer that
// rewrites another record's memo after each of them: a second work area of
// this program, or another program, as at a second workstation. A write that
// reuses space must know which blocks the other records' memos lie on; the
// figures for tables of 1,000 and 1,000,000 records show what that costs as
// the table grows. A program learns it from the table once (first_write_ms,
// timed apart) and follows its own writes; another program's change has its
// next such write read the table again.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "bench_folder.h"
#include "zr_api.h"

namespace {

constexpr int32_t kRewrites = 1'000;

enum class Users { Exclusive, Shared, BesideASecondWriter, BesideAnotherProgram };

const char* extensionOf(int16_t type) {
  return type == ZR_TABLE_NZR ? "zmt" : type == ZR_TABLE_NZR_DBT ? "dbt" : "fpt";
}

std::string tableFile(int16_t type, int32_t records) {
  const std::string name = std::string(extensionOf(type)) + std::to_string(records) + ".dbf";
  return (bench::benchFolder("bench-nzr-memos") / name).string();
}

std::string text(int32_t record, int round) {
  // 40 to 1,240 bytes: within one block for some, over several for others.
  const size_t length = 40 + size_t((uint32_t(record) * 2654435761u + uint32_t(round) * 40503u) % 1200);
  return std::string(length, char('a' + (record + round) % 26));
}

bool createTable(int16_t type, int32_t records) {
  const std::string file = tableFile(type, records);
  if (zr_CreateNew(file.c_str(), "MEMOS", type, 2) <= 0) return false;
  zr_CreateField("ID", "N", 8, 0);
  zr_CreateField("NOTE", "M", 10, 0);
  if (zr_CreateExec() == 0) return false;
  for (int32_t i = 1; i <= records; ++i) {
    if (zr_AppendBlank() <= 0) return false;
    zr_PutLong("ID", i);
    zr_PutMemo("NOTE", text(i, 0).c_str());
  }
  return zr_Commit() != 0 && zr_Close() != 0;
}

bool tableReady(int16_t type, int32_t records) {
  static std::map<std::pair<int16_t, int32_t>, bool> made;
  auto [slot, fresh] = made.try_emplace({type, records}, false);
  if (fresh) slot->second = createTable(type, records);
  return slot->second;
}

bool rewriteOne(int16_t area, int32_t record, const std::string& memo, bool shared) {
  zr_Select(area);
  zr_Go(record);
  if (shared && zr_Rlock(record) == 0) return false;
  const bool written = zr_PutMemo("NOTE", memo.c_str()) != 0;
  zr_Commit();
  if (shared) zr_Unlock(record);
  return written;
}

// The second writer in another program: a child process, started before
// this one opens the table, that opens it shared and rewrites the memo of
// each record it is sent, then answers.
class OtherProgram {
 public:
  OtherProgram(const std::string& file, int16_t type) {
    if (::pipe(toChild_) != 0 || ::pipe(fromChild_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild_[1]);
      ::close(fromChild_[0]);
      const int16_t area = zr_UseEx(file.c_str(), "THEIRS", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL);
      for (int32_t request[2]; ::read(toChild_[0], request, sizeof request) == sizeof request && request[0] > 0;) {
        const char done = area > 0 && rewriteOne(area, request[0], text(request[0], request[1]), true);
        if (::write(fromChild_[1], &done, 1) != 1) break;
      }
      zr_CloseAll();
      ::_exit(0);  // the benchmark's own exit handlers are the parent's
    }
    ::close(toChild_[0]);
    ::close(fromChild_[1]);
  }
  ~OtherProgram() {
    const int32_t stop[2] = {0, 0};
    if (pid_ > 0 && ::write(toChild_[1], stop, sizeof stop) == sizeof stop) ::waitpid(pid_, nullptr, 0);
    ::close(toChild_[1]);
    ::close(fromChild_[0]);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  bool rewrite(int32_t record, int round) {
    const int32_t request[2] = {record, round};
    char done = 0;
    return pid_ > 0 && ::write(toChild_[1], request, sizeof request) == sizeof request &&
           ::read(fromChild_[0], &done, 1) == 1 && done != 0;
  }

 private:
  int toChild_[2] = {-1, -1};
  int fromChild_[2] = {-1, -1};
  pid_t pid_ = -1;
};

void rewrite(benchmark::State& state, int16_t type, Users users) {
  const int32_t records = int32_t(state.range(0));
  zr_CloseAll();
  if (!tableReady(type, records)) return state.SkipWithError("table not made");
  const std::string file = tableFile(type, records);
  std::optional<OtherProgram> otherProgram;
  if (users == Users::BesideAnotherProgram) otherProgram.emplace(file, type);
  const int16_t mode = users == Users::Exclusive ? ZR_OPEN_EXCLUSIVE : ZR_OPEN_SHARED;
  const int16_t mine = zr_UseEx(file.c_str(), "MINE", mode, type, ZR_COMMIT_NORMAL);
  const int16_t theirs =
      users == Users::BesideASecondWriter ? zr_UseEx(file.c_str(), "THEIRS", mode, type, ZR_COMMIT_NORMAL) : 0;
  if (mine <= 0 || (users == Users::BesideASecondWriter && theirs <= 0)) return state.SkipWithError("table not opened");
  // The first write that reuses space learns where the table's memos lie:
  // once per table and process, timed apart from the rewrites.
  const auto firstStart = std::chrono::steady_clock::now();
  if (!rewriteOne(mine, 1, text(1, -1), mode == ZR_OPEN_SHARED)) return state.SkipWithError("memo not written");
  if (theirs > 0 && !rewriteOne(theirs, 2, text(2, -1), true)) return state.SkipWithError("memo not written");
  if (otherProgram && !otherProgram->rewrite(2, -1)) return state.SkipWithError("other program's memo not written");
  state.counters["first_write_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstStart).count();
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (int32_t k = 0; k < kRewrites; ++k) {
      const int32_t record = 1 + int32_t((int64_t(k) * 7919) % records);
      if (!rewriteOne(mine, record, text(record, round), mode == ZR_OPEN_SHARED))
        return state.SkipWithError("memo not written");
      const int32_t other = 1 + int32_t((int64_t(k) * 104729 + 17) % records);
      if (other == record) continue;
      if (theirs > 0 && !rewriteOne(theirs, other, text(other, round + 7), true))
        return state.SkipWithError("second writer's memo not written");
      if (otherProgram && !otherProgram->rewrite(other, round + 7))
        return state.SkipWithError("other program's memo not written");
    }
  }
  state.counters["writes_per_s"] = benchmark::Counter(double(kRewrites), benchmark::Counter::kIsIterationInvariantRate);
  zr_CloseAll();
}

void BM_RewriteMemos(benchmark::State& state, int16_t type, Users users) { rewrite(state, type, users); }

#define MEMO_BENCHMARK(name, type, users) \
  BENCHMARK_CAPTURE(BM_RewriteMemos, name, type, users)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)

MEMO_BENCHMARK(zmt_exclusive, ZR_TABLE_NZR, Users::Exclusive);
MEMO_BENCHMARK(zmt_shared, ZR_TABLE_NZR, Users::Shared);
MEMO_BENCHMARK(zmt_beside_a_second_writer, ZR_TABLE_NZR, Users::BesideASecondWriter);
MEMO_BENCHMARK(zmt_beside_another_program, ZR_TABLE_NZR, Users::BesideAnotherProgram);
MEMO_BENCHMARK(dbt_exclusive, ZR_TABLE_NZR_DBT, Users::Exclusive);
MEMO_BENCHMARK(dbt_shared, ZR_TABLE_NZR_DBT, Users::Shared);
MEMO_BENCHMARK(dbt_beside_a_second_writer, ZR_TABLE_NZR_DBT, Users::BesideASecondWriter);
MEMO_BENCHMARK(dbt_beside_another_program, ZR_TABLE_NZR_DBT, Users::BesideAnotherProgram);
MEMO_BENCHMARK(fpt_exclusive, ZR_TABLE_FOX, Users::Exclusive);
MEMO_BENCHMARK(fpt_shared, ZR_TABLE_FOX, Users::Shared);
MEMO_BENCHMARK(fpt_beside_a_second_writer, ZR_TABLE_FOX, Users::BesideASecondWriter);
MEMO_BENCHMARK(fpt_beside_another_program, ZR_TABLE_FOX, Users::BesideAnotherProgram);

}  // namespace
