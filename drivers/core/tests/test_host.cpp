/*
 * Hosts a driver shared library for the tests. It loads the library, fills a callback table with
 * task state, error reporting and memory functions, and hands that table over while keeping the
 * library's own function table for calls. The work areas the host makes are registered in the
 * task's area slots and owned by the host until closed or forgotten. One static current host
 * serves every callback, so the callbacks reach whichever host started last. Helpers for files,
 * temporary folders, lock probes and Python runs round it out.
 */
#include "test_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mxe::test {

DriverHost* DriverHost::current = nullptr;

namespace {

TASKSTATE* taskState() { return &DriverHost::current->task(); }

// Every report is kept in order. Report 8200 is also counted, and once the count reaches
// cancelAfterWaitReports, when that is zero or more, the task's cancelLockWait is set.
void reportError(int32_t number, const char* text) {
  DriverHost* host = DriverHost::current;
  host->errors.push_back({number, text ? text : ""});
  if (number == 8200) {
    ++host->waitReports;
    if (host->cancelAfterWaitReports >= 0 && host->waitReports >= host->cancelAfterWaitReports)
      host->task().cancelLockWait = 1;
  }
}

void reportCode(int32_t number) { reportError(number, nullptr); }

// Uses calloc, so blocks handed to the library start zeroed.
void* allocate(uint32_t size) { return std::calloc(1, size); }
void* reallocate(void* block, uint32_t size) { return std::realloc(block, size); }
void release(void* block) { std::free(block); }
// Always 0.
int openProductionIndex(int) { return 0; }

}  // namespace

std::filesystem::path programFolder() {
  // Linux's link to the running program, so libraries load from the test binary's folder whatever
  // the working directory.
  return std::filesystem::canonical("/proc/self/exe").parent_path();
}

DriverHost::DriverHost(const std::string& libraryName, const std::string& udfFolder)
    : task_(std::make_unique<TASKSTATE>()) {
  const std::string path = (programFolder() / libraryName).string();
  // RTLD_NOW resolves every symbol at load, so an incomplete library fails here, and dlerror's
  // text goes into the exception.
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
  start(reinterpret_cast<GetFuncTableFn>(symbol("GetFuncTable")),
        reinterpret_cast<LoadFuncTableFn>(symbol("LoadFuncTable")), udfFolder);
}

// No library handle is kept here, so symbol() returns null.
DriverHost::DriverHost(GetFuncTableFn getTable, LoadFuncTableFn loadTable, const std::string& udfFolder)
    : task_(std::make_unique<TASKSTATE>()) {
  start(getTable, loadTable, udfFolder);
}

void DriverHost::start(GetFuncTableFn getTable, LoadFuncTableFn loadTable, const std::string& udfFolder) {
  // Zeroed before the defaults are set.
  std::memset(task_.get(), 0, sizeof(TASKSTATE));
  std::strcpy(task_->datePicture, "DD.MM.CCYY");
  task_->lockTimeout = 1;
  task_->taskId = 1;
  // Set before the library's tables are fetched, so callbacks made during loading reach this host.
  current = this;
  table_ = getTable();
  core_.taskState = taskState;
  core_.reportError = reportError;
  core_.reportCode = reportCode;
  core_.allocate = allocate;
  core_.reallocate = reallocate;
  core_.release = release;
  core_.openProductionIndex = openProductionIndex;
  loadTable(&core_, udfFolder.c_str());
}

DriverHost::~DriverHost() {
  for (auto& area : areas_)
    if (area->driverArea) table_->dbfClose(area.get());
  // Cleared only if no later host took over.
  if (current == this) current = nullptr;
  // The library stays loaded: its process-wide state is meant to live until exit.
}

void* DriverHost::symbol(const char* name) const { return library_ ? dlsym(library_, name) : nullptr; }

WORKAREA* DriverHost::newArea(uint16_t number) {
  auto area = std::make_unique<WORKAREA>();
  std::memset(area.get(), 0, sizeof(WORKAREA));
  area->task = task_.get();
  area->areaNumber = number;
  // Marks the slot as taken, so open and create search past it.
  task_->areas[number].kind = 2;
  task_->areas[number].area = area.get();
  areas_.push_back(std::move(area));
  return areas_.back().get();
}

WORKAREA* DriverHost::open(const std::string& path, const std::string& alias, bool shared, bool readOnly,
                           int32_t openMode) {
  // Slot 0 is never used: the first empty slot from 1 up is taken.
  uint16_t number = 1;
  while (task_->areas[number].area) ++number;
  WORKAREA* area = newArea(number);
  area->openMode = openMode;
  DBOPENINFO info{number, path.c_str(), alias.c_str(), shared ? 1 : 0, readOnly ? 1 : 0};
  if (table_->dbfOpen(area, &info)) return area;
  // A failed open leaves no slot or area behind.
  forget(area);
  return nullptr;
}

void DriverHost::close(WORKAREA* area) {
  if (area->driverArea) table_->dbfClose(area);
  forget(area);
}

void DriverHost::forget(WORKAREA* area) {
  // Clears the slot only if it still names this area, then frees the area.
  if (task_->areas[area->areaNumber].area == area) task_->areas[area->areaNumber] = AREAENTRY{};
  std::erase_if(areas_, [area](const std::unique_ptr<WORKAREA>& held) { return held.get() == area; });
}

WORKAREA* DriverHost::create(const std::string& path, const std::string& alias, const std::vector<Field>& fields) {
  uint16_t number = 1;
  while (task_->areas[number].area) ++number;
  WORKAREA* area = newArea(number);
  DBOPENINFO info{number, path.c_str(), alias.c_str(), 0, 0};
  if (!table_->dbfNew(area, &info)) return nullptr;
  if (!table_->dbfSetFieldExtent(area, int16_t(fields.size()))) return nullptr;
  for (const Field& f : fields) {
    // The letter passes through uint8_t, so a char above 127 becomes 128 to 255, not a
    // sign-extended value.
    DBFIELDINFO fi{f.name.c_str(), f.typeCode, uint16_t(uint8_t(f.letter)), f.length, f.decimals};
    // Unlike the other calls, dbfAddField returns 0 on success.
    if (table_->dbfAddField(area, &fi) != 0) return nullptr;
  }
  if (!table_->dbfCreate(area)) return nullptr;
  return area;
}

std::vector<int32_t> DriverHost::errorNumbers() const {
  std::vector<int32_t> numbers;
  for (const auto& e : errors) numbers.push_back(e.number);
  return numbers;
}

bool DriverHost::reported(int32_t number) const {
  for (const auto& e : errors)
    if (e.number == number) return true;
  return false;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mxedrvXXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the string then holds the new folder's name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

bool rangeLocked(const std::string& path, uint64_t offset, uint64_t length) {
  const int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = off_t(offset);
  probe.l_len = off_t(length);
  // F_OFD_GETLK on a freshly opened description also sees locks this process holds through other
  // descriptors. With no conflict, the kernel sets l_type to F_UNLCK.
  const int rc = fcntl(fd, F_OFD_GETLK, &probe);
  ::close(fd);
  if (rc != 0) throw std::runtime_error("F_OFD_GETLK failed");
  return probe.l_type != F_UNLCK;
}

std::string runPython(const std::string& script) {
  // stderr is merged, so Python's errors come back in the returned text.
  const std::string command = "/usr/bin/python3 -c '" + script + "' 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace mxe::test
