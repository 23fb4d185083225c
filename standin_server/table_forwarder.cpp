#include "table_forwarder.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "engine/engine_reports.h"
#include "engine/mxe_engine.h"
#include "os/file.h"
#include "os/folder_listings.h"
#include "wire_text.h"

namespace standin {

namespace zr = vantor::zr;

std::string unscrambleLogin(std::string_view scrambled) {
  std::string plain(scrambled);
  for (char& c : plain) {
    const int o = uint8_t(c);
    if (o >= 5 && o <= 14) c = char(o + 25);
    else if (o >= 15 && o <= 24) c = char(o + 35);
    else if (o >= 25 && o <= 34) c = char(o + 15);
    else if (o >= 65 && o <= 74) c = char(o - 5);
    else if (o >= 95 && o <= 104) c = char(o - 25);
    else if (o >= 125 && o <= 134) c = char(o - 45);
    else if (o >= 155 && o <= 164) c = char(o - 65);
    else if (o >= 185 && o <= 194) c = char(o - 85);
    else if (o >= 215 && o <= 224) c = char(o - 105);
    else if (o >= 245 && o <= 254) c = char(o - 125);
  }
  return plain;
}

TableForwarder::TableForwarder(ForwarderSettings settings) : settings_(std::move(settings)) {
  if (!vantor::LoadEngineOnce())
    throw std::runtime_error("cannot load the engine: " + vantor::EngineBinding.LoadError());
  // A step the engine refuses is answered with the engine's report.
  vantor::ListenToEngineReports();
  addNavigation();
  addPaging();
  addFieldReads();
  addRecordWrites();
  addOrders();
  addIndexFiles();
  addQueries();
  addSettings();
  addTableOpening();
  addTableFiles();
  addServerFiles();
  addRefusedRequests();
  addReportsBehindValues();
}

std::string refusalAnswer() {
  const std::vector<vantor::EngineReport>& reports = vantor::EngineReportsSinceForget();
  if (reports.empty()) return "N" + hex(0, 8);
  return "N" + hex(reports.front().code, 8) + reports.front().text;
}

std::string stepAnswer(const std::function<int(void)>& step) {
  vantor::ForgetEngineReports();
  return step() != 0 ? std::string() : refusalAnswer();
}

bool engineReported() { return !vantor::EngineReportsSinceForget().empty(); }

std::string moveAnswer(const std::function<void(void)>& move) {
  vantor::ForgetEngineReports();
  move();
  return engineReported() ? refusalAnswer() : std::string();
}

std::vector<std::string> TableForwarder::answeredCodes() const {
  std::vector<std::string> codes{"0464", "0629"};
  for (const auto& [code, operation] : operations_) codes.push_back(code);
  return codes;
}

const std::filesystem::path& TableForwarder::databaseFolder(std::string_view database) const {
  const auto found = settings_.databases.find(upper(trimmed(database)));
  if (found == settings_.databases.end()) throw std::runtime_error("unknown database");
  return found->second;
}

namespace {

// The name part of a file name as a client sends it (with '/' or '\'
// folders); refuses names that would leave the folder.
std::string namePart(std::string_view file) {
  std::string_view name = trimmed(file);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.empty() || name == "." || name == "..") throw std::runtime_error("no file name");
  return std::string(name);
}

// A file of `folder` by its name as a client spells it: an existing file
// whose name differs only in case is that file, as it would be on the
// clients' own systems; a new one takes the name as given. A folder that
// cannot be listed fails the request (os::OsError): the file may be there.
std::filesystem::path fileIn(const std::filesystem::path& folder, std::string_view file) {
  const std::string name = namePart(file);
  if (auto existing = os::findFileIgnoringCase(folder, name)) return *existing;
  return folder / name;
}

}  // namespace

std::filesystem::path TableForwarder::tablePath(std::string_view database, std::string_view file) const {
  return fileIn(databaseFolder(database), file);
}

std::filesystem::path TableForwarder::databaseFile(PayloadFields& fields) const {
  const std::string_view database = fields.raw(kP255);
  return tablePath(database, fields.raw(kP255));
}

std::filesystem::path TableForwarder::areaFile(std::string_view file) const {
  const auto found = areaFolders_.find(currentArea_);
  if (found != areaFolders_.end()) return fileIn(found->second, file);
  if (settings_.databases.empty()) throw std::runtime_error("no database");
  return fileIn(settings_.databases.begin()->second, file);
}

void TableForwarder::opened(int16_t area, const std::filesystem::path& folder) {
  if (area > 0) areaFolders_[area] = folder;
}

void TableForwarder::restoreClientArea() {
  if (areaFolders_.count(currentArea_)) zr::zr_Select(currentArea_);
}

std::optional<std::string> TableForwarder::login(ServerSession& session, std::string_view payload) {
  const std::string plain = unscrambleLogin(payload);
  if (plain.size() < 3 * kP255 + 2) return std::string("NLogin request too short");
  const std::string password(trimmed(std::string_view(plain).substr(0, kP255)));
  const std::string user(trimmed(std::string_view(plain).substr(kP255, kP255)));
  size_t at = 3 * kP255;
  while (at < plain.size() && std::isdigit(static_cast<unsigned char>(plain[at]))) ++at;
  const bool packed = at < plain.size() && plain[at] == 'Y';
  zr::zr_CloseAll();
  areaFolders_.clear();
  currentArea_ = 0;
  if (!settings_.user.empty() && (user != upper(settings_.user) || password != settings_.password))
    return std::string("N Unknown user or wrong password");
  user_ = user;
  session.packAnswers = packed;
  // From its answer on, frames travel under the entry name the login told.
  session.packName = trimmed(std::string_view(plain).substr(2 * kP255, kP255));
  return std::string("Y");
}

namespace {

// Requests the client sends without waiting: they never get an answer, not
// even a failed one, which the client would take for its next request's.
bool unanswered(std::string_view code) {
  return code == "0566" || code == "0577" || code == "0585" || code == "0587" || code == "0592";
}

}  // namespace

void TableForwarder::handle(ServerSession& session, const RequestFrame& request) {
  std::optional<std::string> answer;
  try {
    if (request.code == "0464") {
      answer = login(session, request.body);
    } else if (request.code == "0629") {
      // A new entry name for packed frames, scrambled as the login is; its
      // answer already goes under it.
      session.packName = trimmed(unscrambleLogin(request.body));
      answer = std::string("Y");
    } else {
      // Anything but another block (or a selection, which leaves each
      // area's position) may move the engine off the last block's end.
      if (request.code != "0626" && request.code != "0504") lastFetch_ = {};
      const auto found = operations_.find(request.code);
      answer = found == operations_.end() ? std::string() : found->second(request.body);
    }
  } catch (const std::exception& e) {
    // A request that does not parse gets the empty answer, which every
    // wrapper of the client takes as a failure; the log says why.
    std::fprintf(stderr, "stand-in server: request %s failed: %s [%.40s]\n", request.code.c_str(), e.what(), request.body.c_str());
    answer = std::string();
  }
  if (answer && !unanswered(request.code)) session.send(request.code, *answer);
}

}  // namespace standin
