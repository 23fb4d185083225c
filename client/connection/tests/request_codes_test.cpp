// Every request code the connection sends, one case each: the exact request
// (code and payload) its operation sends, and what it makes of a scripted
// answer. The cases together must name each of the 210 codes.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "connection_fixture.h"
#include "os/file.h"
#include "session/login_scramble.h"

namespace vantor::test {
namespace {

using Conn = ConnectionTest::TestConnection;
using Requests = std::vector<std::pair<std::string, std::string>>;
using Answers = std::map<std::string, std::string>;

// Short names for the access method, table type and commit level that the SQL cases pass.
constexpr auto amServer = TAccessMethod::amServer;
constexpr auto ttZRFOX = TVantorTableType::ttZRFOX;
constexpr auto clNormal = TVantorCommitLevel::clNormal;

// An answer code mapped to this is not answered at all.
const std::string kNoAnswer = "<no answer>";

// Pads a text field to its fixed width. 255 is the width that names and paths take in these
// layouts; 10 is the width of the shorter fields, such as field names and numbers written as text.
std::string P(std::string x, size_t width = 255) { return padded(std::move(x), width); }
std::string show(int64_t v) { return std::to_string(v); }
// Doubles print with the stream's default six significant digits, so 45000.5, 3.25 and 0.5 print
// as the answers wrote them.
std::string show(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}
// A null text renders as "nil", so a call that fails by returning null cannot match a text result.
std::string show(const char* t) { return t ? std::string(t) : "nil"; }
// A stream's content is bracketed, which tells an empty stream ("[]") from none ("nil").
std::string show(vcl::TMemoryStream* s) { return s ? "[" + std::string(streamText(*s)) + "]" : "nil"; }
// The eight bytes of a double in the machine's own byte order, as the vn_Replace case expects them
// on the wire.
std::string bytesOf(double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  return std::string(b, 8);
}

// One operation. call runs it on the connection and renders its result; requests lists each (code,
// body) it must send, in order; answers maps a code to the body the server returns; expected is
// the rendered result.
struct Case {
  std::function<std::string(Conn&)> call;
  Requests requests;
  Answers answers;
  std::string expected;
};

// The codes the connection sends, as the protocol lists them.
const char kAllCodes[] =
    "0036 0037 0038 0039 0040 0042 0043 0044 0046 0053 0054 0055 0056 0057 0058 0059 0060 0061 0062 0071 "
    "0073 0459 0464 0465 0467 0468 0469 0470 0471 0472 0473 0474 0475 0476 0477 0478 0479 0480 0481 0482 "
    "0483 0484 0485 0486 0487 0488 0489 0491 0492 0493 0494 0495 0496 0497 0498 0499 0500 0501 0502 0503 "
    "0504 0505 0506 0507 0508 0509 0510 0511 0512 0513 0514 0515 0516 0517 0518 0519 0520 0521 0522 0523 "
    "0524 0525 0526 0527 0528 0529 0530 0531 0532 0533 0534 0535 0536 0537 0538 0539 0540 0542 0543 0544 "
    "0545 0546 0547 0548 0549 0550 0551 0552 0553 0554 0555 0556 0557 0558 0559 0560 0561 0562 0563 0564 "
    "0565 0566 0567 0568 0569 0570 0571 0572 0573 0576 0577 0578 0579 0580 0581 0582 0583 0584 0585 0586 "
    "0587 0588 0589 0590 0591 0592 0593 0594 0595 0596 0597 0598 0599 0600 0601 0602 0603 0604 0610 0611 "
    "0612 0613 0614 0615 0616 0617 0618 0620 0621 0622 0623 0624 0625 0626 0629 0630 0631 0632 0633 0634 "
    "0635 0636 0637 0638 0639 0640 0641 0642 0643 0644 0645 0646 0648 0649 0700 0701 0702 0800 0801 0802 "
    "0803 0804 0805 0806 0807 0808 0820 0821 0822 0823";

// Runs a scripted server that answers each request by looking up its code in answers.
class RequestCodesTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // A fresh folder for the file transfer cases, removed again in TearDown.
    folder = makeTemporaryFolder();
    // A code with no entry gets an empty body under the same code. kNoAnswer sends nothing, so the
    // connection must not wait for an answer. answers is read under answersMutex because tests
    // replace it while the server runs.
    serve([this](standin::ServerSession& s, const standin::RequestFrame& f) {
      std::lock_guard lock(answersMutex);
      const auto it = answers.find(f.code);
      if (it != answers.end() && it->second == kNoAnswer) return;
      s.send(f.code, it == answers.end() ? "" : it->second);
    });
  }
  void TearDown() override {
    ConnectionTest::TearDown();
    std::filesystem::remove_all(folder);
  }

  std::filesystem::path folder;
  std::mutex answersMutex;
  Answers answers;
};

// Builds every case in the order they run. All share one connection, so state carries from case to
// case: QuickUse leaves area 5, which the Select case after it returns as the previous area. The
// relay cases end disconnected, and the main test reconnects before the next case.
std::vector<Case> allCases(const std::filesystem::path& folder) {
  // FileReceive writes its answer to received.txt, which is read back at the end of the main test.
  // Only the last path component goes out, whether the separators are slashes or backslashes, as
  // "dir/sub\A.TXT" becomes "A.TXT".
  const std::string received = (folder / "received.txt").string();
  // Request numbers are fixed-width upper-case hexadecimal, negatives in two's complement:
  // vn_Go(70000) sends 00011170, vn_Go(-1) FFFFFFFF, vn_SetEpoch(1950) 0000079E and
  // vn_RYOFilterGetBit(1, 70) 00010046. Flags -1 and 0 go out as Y and N. Some numbers are decimal
  // text padded to ten, as P("2", 10).
  const std::string source = (folder / "src.txt").string();
  // src.txt holds the three bytes that FileSend sends after its two names, so it returns 3.
  // Answers are trimmed of spaces (" 12 " is 12), some are read as hexadecimal (258C0A is 2460682,
  // C is 12, 1A is 26), and a logical Y is -1 and N is 0. "Yes" gives -1 for vn_Seek but 0 for
  // vn_Found.
  std::ofstream(source) << "abc";
  return {
      // Server files and administration.
      {[=](Conn& c) { return show(int64_t(c.FileReceive("DB", "dir/sub\\A.TXT", received))); },
       {{"0036", P("DB") + "A.TXT"}}, {{"0036", "content"}}, "7"},
      {[=](Conn& c) { return show(int64_t(c.FileSend("DB", source, ""))); },
       {{"0037", P("DB") + P("src.txt") + "abc"}}, {}, "3"},
      {[](Conn& c) { return show(int64_t(c.FileLength("DB", "x/LEN.DBF"))); }, {{"0038", P("DB") + P("LEN.DBF")}},
       {{"0038", "1A"}}, "26"},
      {[](Conn& c) { return show(c.GetDataBaseNames()); }, {{"0039", ""}}, {{"0039", "A\r\nB"}}, "[A\r\nB]"},
      {[](Conn& c) { return show(c.GetTableNames()); }, {{"0040", "DATA"}}, {{"0040", "T.DBF"}}, "[T.DBF]"},
      {[](Conn& c) {
         // The write stream is cleared first, so that only "params" forms the 0042 body.
         c.WriteStream().Clear();
         writeBytes(c.WriteStream(), "params");
         return show(c.vn_ExecDLLProc());
       },
       {{"0042", "params"}}, {{"0042", "result"}}, "[result]"},
      {[](Conn& c) { return show(c.GetDLLProcedureNames("DB")); }, {{"0043", P("DB")}}, {{"0043", "P1"}}, "[P1]"},
      {[](Conn& c) { return show(c.vn_SetDLLProcName("DB", "PROC")); }, {{"0044", P("DB") + P("PROC")}},
       {{"0044", "ok"}}, "[ok]"},
      {[](Conn& c) { return show(c.GetIndexNames("T.DBF", 2)); }, {{"0046", P("DATA") + P("T.DBF") + "2"}},
       {{"0046", "T.CDX"}}, "[T.CDX]"},
      {[](Conn& c) { return c.GetServerName(); }, {{"0053", ""}}, {{"0053", "SRV"}}, "SRV"},
      {[](Conn& c) { return show(int64_t(c.FileExists("DB", "C:\\data\\X.DBF"))); }, {{"0054", P("DB") + P("X.DBF")}},
       {{"0054", "Y"}}, "1"},
      {[](Conn& c) { return show(int64_t(c.DeleteFile("DB", "X.DBF"))); }, {{"0055", P("DB") + P("X.DBF")}},
       {{"0055", "Y"}}, "1"},
      {[](Conn& c) { return show(int64_t(c.DeleteFileExt("DB", "/a/X.DBF"))); }, {{"0055", P("DB") + P("X.DBF")}},
       {{"0055", "N"}}, "0"},
      {[](Conn& c) { return show(c.GetServerDateTime()); }, {{"0056", ""}}, {{"0056", "45000.5"}}, "45000.5"},
      {[](Conn& c) { return show(c.GetDLLProcs("LIB.SO")); }, {{"0057", P("DATA") + P("LIB.SO")}}, {{"0057", "F"}}, "[F]"},
      {[](Conn& c) { return show(c.GetFiles("*.DBF")); }, {{"0058", P("/srv/data/") + P("*.DBF")}},
       {{"0058", "A.DBF"}}, "[A.DBF]"},
      {[](Conn& c) { return show(c.FindDrives()); }, {{"0059", ""}}, {{"0059", "/"}}, "[/]"},
      {[](Conn& c) { return show(c.FindDirectories("/srv")); }, {{"0060", P("/srv")}}, {{"0060", "data"}}, "[data]"},
      {[](Conn& c) { return show(c.FindFiles("/srv", "*.DBF")); }, {{"0061", P("/srv") + P("*.DBF")}},
       {{"0061", "A.DBF"}}, "[A.DBF]"},
      {[](Conn& c) {
         // The CR LF separated answer becomes two names; the trailing separator adds no empty
         // third name.
         std::string all;
         const vcl::TStringList names = c.GetUserNamesList();
         for (const auto& n : names.Items()) all += n + "|";
         return all;
       },
       {{"0062", ""}}, {{"0062", "ANNA\r\nBEN\r\n"}}, "ANNA|BEN|"},
      {[](Conn& c) { return show(int64_t(c.FileIsInUse("DB", "X.DBF"))); }, {{"0071", P("DB") + P("X.DBF")}},
       {{"0071", "N"}}, "0"},
      {[](Conn& c) { return show(c.GetServerLog()); }, {{"0073", ""}}, {{"0073", "log"}}, "[log]"},

      // Login and state.
      {[](Conn& c) {
         // The id is the answer as sent, while Serial shows it as four digits: "7" becomes "0007".
         const std::string id = c.GetConnectionID();
         return id + " " + c.Serial();
       },
       {{"0459", ""}}, {{"0459", "7"}}, "7 0007"},
      {[](Conn& c) {
         // The user goes out upper-cased inside a scrambled block of padded fields, which also
         // carries the server and group names that the main test sets. A Y answer makes Login
         // return 1.
         c.SetUser("u");
         return show(int64_t(c.Login()));
       },
       {{"0464", LoginScramble(P("") + P("U") + P("Quorbin") + "6N0" + P("SRV") + P("GRP"))}}, {{"0464", "Y"}}, "1"},
      {[](Conn& c) {
         // Logout sends the user padded to ten characters and waits for no answer; Logged then
         // gives 0.
         c.Logout();
         return show(int64_t(c.Logged()));
       },
       {{"0465", "U         "}}, {}, "0"},
      {[](Conn& c) {
         // The new compression password goes out scrambled, and CompressionPassword then returns
         // it.
         c.SetCompressionPassword("neu");
         return c.CompressionPassword();
       },
       {{"0629", LoginScramble(P("neu"))}}, {{"0629", "Y"}}, "neu"},

      // Table opening and paging.
      {[](Conn& c) { return show(int64_t(c.vn_UseEx("DB", "T.DBF", 0, 2, 1))); },
       {{"0467", P("DB") + P("T.DBF") + "021"}}, {{"0467", " 3 "}}, "3"},
      {[](Conn& c) { return show(int64_t(c.vn_Use("DB", "T.DBF", 1, 2))); }, {{"0468", P("DB") + P("T.DBF") + "12"}},
       {{"0468", "4"}}, "4"},
      {[](Conn& c) {
         // The numbers 100, 4 and 64 go out as four hexadecimal digits (0064, 0004, 0040), and the
         // six booleans as YNNYNY. In the answer, Y marks the table as encrypted, shown as -1, and
         // area 5 becomes the current area.
         int32_t rows, fields, size, order, error;
         int16_t encrypted;
         std::string message;
         vcl::TIndexDefs defs(nullptr);
         const int16_t area = c.vn_QuickUse("DB", "T.DBF", 0, 2, rows, fields, size, encrypted, "pw", true, "IDX",
                                            100, 4, 64, true, false, false, true, false, true, "", 1, order, defs,
                                            error, message);
         return show(int64_t(area)) + " " + show(int64_t(rows)) + " " + show(int64_t(fields)) + " " +
                show(int64_t(size)) + " " + show(int64_t(encrypted)) + " " + show(int64_t(order)) + " " +
                show(int64_t(error)) + " " + show(int64_t(c.CurrentWorkArea()));
       },
       {{"0469", P("DB") + P("T.DBF") + "02" + P("pw") + "Y" + P("IDX") + "006400040040" + "YNNYNY" + "1"}},
       {{"0469", "0005" "0000000A" "00000003" "00000020" "Y" + P("") + "0001" "0000" "00000000" "00000000"}},
       "5 10 3 32 -1 1 0 5"},
      {[](Conn& c) {
         // The previous area returned, 5, comes from the QuickUse case before this one.
         const int32_t previous = c.vn_Select(2);
         return show(int64_t(previous)) + " " + show(int64_t(c.CurrentWorkArea()));
       },
       {{"0504", "0002"}}, {}, "5 2"},
      {[](Conn& c) {
         // Answer: fetch result 0, record number 00000009 read as 9, then the record's four bytes
         // copied into buffer.
         int32_t recNo = 0;
         uint8_t buffer[4];
         const vcl::TGetResult r = c.vn_TraverseTable(true, false, 0, vcl::TGetMode::gmNext, recNo, buffer, 4, 1);
         return show(int64_t(r)) + " " + show(int64_t(recNo)) + " " + std::string(reinterpret_cast<char*>(buffer), 4);
       },
       {{"0591", "YN01" "00000001"}}, {{"0591", "0" "00000009" "abcd"}}, "0 9 abcd"},
      {[](Conn& c) { return show(c.vn_GetPage(10)); }, {{"0617", "000A"}}, {{"0617", "page"}}, "page"},
      {[](Conn& c) {
         // The preset FetchResult 3 is overwritten by the answer's 0. One record comes back with
         // number 3 and ordinal 1, and since both entries point at data, its bytes land there.
         int32_t count = 0;
         uint8_t buffer[4], data[4];
         std::vector<FetchList> list(2);
         list[0].FetchResult = 3;
         list[0].Data = data;
         list[1].Data = data;
         const int32_t r = c.vn_MultiTraverseTable(count, true, false, 0, vcl::TGetMode::gmNext,
                                                   vcl::TGetMode::gmNext, buffer, 4, 2, 0, list);
         return show(int64_t(r)) + " " + show(int64_t(count)) + " " + show(int64_t(list[0].FetchResult)) + " " +
                show(int64_t(list[0].RecNum)) + " " + show(int64_t(list[0].RecOrdinal)) + " " +
                std::string(reinterpret_cast<char*>(data), 4);
       },
       {{"0626", "YN011" "00000002" "00000000"}}, {{"0626", "00000001" "0" "00000003" "00000001" "abcd"}},
       "0 1 0 3 1 abcd"},
      {[](Conn& c) { return show(c.vn_GoBofRecord()); }, {{"0632", ""}}, {{"0632", "bof"}}, "[bof]"},
      {[](Conn& c) { return show(c.vn_GoEofRecord()); }, {{"0633", ""}}, {{"0633", "eof"}}, "[eof]"},
      {[](Conn& c) { return show(c.vn_GoBottomRecord()); }, {{"0634", ""}}, {{"0634", "bottom"}}, "[bottom]"},
      {[](Conn& c) { return show(c.vn_GoTopRecord()); }, {{"0635", ""}}, {{"0635", "top"}}, "[top]"},
      {[](Conn& c) { return show(int64_t(c.vn_GoSkip(5, -1))); }, {{"0636", "00000005FFFFFFFF"}},
       {{"0636", "00000004rest"}}, "4"},
      {[](Conn& c) { return show(c.vn_GoRecord(7)); }, {{"0637", "00000007"}}, {{"0637", "rec"}}, "[rec]"},
      {[](Conn& c) { return show(c.vn_GoGetRecord()); }, {{"0639", ""}}, {{"0639", "cur"}}, "[cur]"},
      {[](Conn& c) { return show(int64_t(c.vn_GoToRow(3))); }, {{"0644", "00000003"}}, {{"0644", "00000003"}}, "3"},
      {[](Conn& c) { return show(int64_t(c.vn_GetRowNo())); }, {{"0645", "1"}}, {{"0645", "00000009"}}, "9"},

      // Engine operations without payload.
      {[](Conn& c) { return show(int64_t(c.vn_RecCount())); }, {{"0470", ""}}, {{"0470", " 12 "}}, "12"},
      {[](Conn& c) { return show(int64_t(c.vn_Append())); }, {{"0472", ""}}, {{"0472", "0000000B"}}, "11"},
      {[](Conn& c) { return show(int64_t(c.vn_AppendBlank())); }, {{"0473", ""}}, {{"0473", "C"}}, "12"},
      {[](Conn& c) { return show(int64_t(c.vn_Bof())); }, {{"0476", ""}}, {{"0476", "Y"}}, "-1"},
      {[](Conn& c) { return c.vn_Delete(), std::string(); }, {{"0477", ""}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_Deleted())); }, {{"0478", ""}}, {{"0478", "N"}}, "0"},
      {[](Conn& c) { return show(int64_t(c.vn_Eof())); }, {{"0479", ""}}, {{"0479", "Y"}}, "-1"},
      {[](Conn& c) { return c.vn_GoBottom(), std::string(); }, {{"0494", ""}}, {}, ""},
      {[](Conn& c) { return c.vn_GoTop(), std::string(); }, {{"0495", ""}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_RecNo())); }, {{"0500", ""}}, {{"0500", "8"}}, "8"},
      {[](Conn& c) { return c.vn_Commit(), std::string(); }, {{"0511", ""}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_RecSize())); }, {{"0514", ""}}, {{"0514", " 33"}}, "33"},
      {[](Conn& c) { return show(int64_t(c.vn_Count())); }, {{"0516", ""}}, {{"0516", "9"}}, "9"},
      {[](Conn& c) { return show(int64_t(c.vn_QueryRecCount())); }, {{"0519", ""}}, {{"0519", "4"}}, "4"},
      {[](Conn& c) { return show(int64_t(c.vn_OrderRecNo())); }, {{"0520", ""}}, {{"0520", "6"}}, "6"},
      {[](Conn& c) { return c.vn_Pack(), std::string(); }, {{"0521", ""}}, {}, ""},
      {[](Conn& c) { return c.vn_Zap(), std::string(); }, {{"0522", ""}}, {}, ""},
      {[](Conn& c) { return c.vn_Close(), std::string(); }, {{"0523", ""}}, {}, ""},
      {[](Conn& c) { return show(c.vn_OrderPosGet()); }, {{"0524", ""}}, {{"0524", "0.5"}}, "0.5"},
      {[](Conn& c) { return show(int64_t(c.vn_IndexOrd())); }, {{"0526", ""}}, {{"0526", " 1"}}, "1"},
      {[](Conn& c) { return show(int64_t(c.vn_IndexCount())); }, {{"0527", ""}}, {{"0527", "3"}}, "3"},
      {[](Conn& c) { return show(int64_t(c.vn_IndexDescending())); }, {{"0528", ""}}, {{"0528", " 0"}}, "0"},
      {[](Conn& c) { return show(c.vn_BaseDate()); }, {{"0531", ""}}, {{"0531", "01.01.24"}}, "01.01.24"},
      {[](Conn& c) { return show(c.vn_BaseName()); }, {{"0532", ""}}, {{"0532", "KUNDEN.DBF"}}, "KUNDEN.DBF"},
      {[](Conn& c) { return c.vn_CloseIndexes(), std::string(); }, {{"0533", ""}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_DbfDecrypt())); }, {{"0537", ""}}, {{"0537", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_DbfEncrypt())); }, {{"0538", ""}}, {{"0538", "Y"}}, "-1"},
      {[](Conn& c) { return show(c.vn_DBFilter()); }, {{"0539", ""}}, {{"0539", "A>1"}}, "A>1"},
      {[](Conn& c) { return c.vn_Reindex(), std::string(); }, {{"0542", ""}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_Flock())); }, {{"0547", ""}}, {{"0547", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_Found())); }, {{"0548", ""}}, {{"0548", "Yes"}}, "0"},
      {[](Conn& c) { return c.vn_IndexClose(), std::string(); }, {{"0551", ""}}, {}, ""},
      {[](Conn& c) { return show(c.vn_IndexCondition()); }, {{"0552", ""}}, {{"0552", "X"}}, "X"},
      {[](Conn& c) { return show(int64_t(c.vn_IndexType())); }, {{"0553", ""}}, {{"0553", " 2"}}, "2"},
      {[](Conn& c) { return show(c.vn_IndexKey()); }, {{"0554", ""}}, {{"0554", "UPPER(NAME)"}}, "UPPER(NAME)"},
      {[](Conn& c) { return show(c.vn_IndexKeyField()); }, {{"0555", ""}}, {{"0555", "NAME"}}, "NAME"},
      {[](Conn& c) { return show(int64_t(c.vn_CreateExec())); }, {{"0559", ""}}, {{"0559", "Y"}}, "-1"},
      {[](Conn& c) { return c.vn_CloseAll(), std::string(); }, {{"0565", ""}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_IndexFlip())); }, {{"0568", ""}}, {{"0568", "Y"}}, "-1"},
      {[](Conn& c) { return c.vn_Recall(), std::string(); }, {{"0569", ""}}, {}, ""},
      {[](Conn& c) { return show(c.vn_KeyData()); }, {{"0579", ""}}, {{"0579", "K"}}, "K"},
      {[](Conn& c) { return show(c.vn_GetFields()); }, {{"0582", ""}}, {{"0582", "NAME;ORT"}}, "NAME;ORT"},
      {[](Conn& c) { return show(int64_t(c.vn_LockCount())); }, {{"0589", ""}}, {{"0589", " 2"}}, "2"},
      {[](Conn& c) { return show(int64_t(c.vn_RYOFilterCopy())); }, {{"0596", ""}}, {{"0596", " 2"}}, "2"},
      {[](Conn& c) { return show(int64_t(c.vn_RYOFilterCreate())); }, {{"0597", ""}}, {{"0597", " 1"}}, "1"},
      {[](Conn& c) { return show(int64_t(c.vn_FieldCount())); }, {{"0610", ""}}, {{"0610", "5"}}, "5"},
      {[](Conn& c) { return show(c.vn_Version()); }, {{"0618", ""}}, {{"0618", "7"}}, "7"},
      {[](Conn& c) { return show(int64_t(c.vn_OpenMode())); }, {{"0625", ""}}, {{"0625", "2"}}, "2"},
      {[](Conn& c) { return c.vn_SetSystemCollation(), std::string(); }, {{"0640", ""}}, {}, ""},
      {[](Conn& c) { return c.vn_SetMachineCollation(), std::string(); }, {{"0641", ""}}, {}, ""},
      {[](Conn& c) { return c.vn_AddDudenCollation(), std::string(); }, {{"0642", ""}}, {}, ""},
      {[](Conn& c) { return c.vn_AddOlmarCollation(), std::string(); }, {{"0643", ""}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_tps_BeginTransaction())); }, {{"0700", ""}}, {{"0700", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_tps_Commit())); }, {{"0701", ""}}, {{"0701", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_tps_RollBack())); }, {{"0702", ""}}, {{"0702", "N"}}, "0"},

      // Stream answers.
      {[](Conn& c) {
         // Of the six bytes answered, only the four the caller's buffer holds are copied.
         char buffer[4] = {'-', '-', '-', '-'};
         c.vn_GetRecord(reinterpret_cast<uint8_t*>(buffer), 4);
         return std::string(buffer, 4);
       },
       {{"0515", ""}}, {{"0515", "abcdef"}}, "abcd"},
      {[](Conn& c) { return show(c.vn_GetStructure()); }, {{"0581", ""}},
       {{"0581", "NAME\r\nC\r\n0014\r\n0000\r\n0001\r\n"}}, "[NAME\r\nC\r\n0014\r\n0000\r\n0001\r\n]"},
      {[](Conn& c) {
         // Twelve characters are answered into an eight-byte buffer: eight are copied, and 8 is
         // returned.
         char buffer[8];
         const int32_t copied = c.vn_DBRlockList(buffer, 8);
         return show(int64_t(copied)) + " " + std::string(buffer, 8);
       },
       {{"0588", ""}}, {{"0588", "000100020003"}}, "8 00010002"},

      // One text argument.
      {[](Conn& c) { return show(int64_t(c.vn_Query("A>1"))); }, {{"0471", "A>1"}}, {{"0471", " 5"}}, "5"},
      {[](Conn& c) {
         // vn_GetBlob copies four of the six answered bytes and returns the number copied.
         char buffer[4];
         const int32_t n = c.vn_GetBlob("PIC", buffer, 4);
         return show(int64_t(n)) + " " + std::string(buffer, 4);
       },
       {{"0480", "PIC"}}, {{"0480", "abcdef"}}, "4 abcd"},
      {[](Conn& c) { return show(int64_t(c.vn_GetBlobLength("PIC"))); }, {{"0481", "PIC"}}, {{"0481", "6"}}, "6"},
      {[](Conn& c) { return show(c.vn_GetByte("F")); }, {{"0482", "F"}}, {{"0482", "x"}}, "x"},
      {[](Conn& c) { return show(int64_t(c.vn_GetDateJulian("D"))); }, {{"0483", "D"}}, {{"0483", "258C0A"}}, "2460682"},
      {[](Conn& c) { return show(c.vn_GetDateString("D")); }, {{"0484", "D"}}, {{"0484", "31.12.2024"}}, "31.12.2024"},
      {[](Conn& c) { return show(c.vn_GetDouble("N")); }, {{"0485", "N"}}, {{"0485", "3.25"}}, "3.25"},
      {[](Conn& c) { return show(int64_t(c.vn_GetInteger("I"))); }, {{"0486", "I"}}, {{"0486", "-3"}}, "-3"},
      {[](Conn& c) { return show(int64_t(c.vn_GetLogical("L"))); }, {{"0487", "L"}}, {{"0487", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_GetLong("L"))); }, {{"0488", "L"}}, {{"0488", "70000"}}, "70000"},
      {[](Conn& c) { return show(c.vn_GetString("NAME")); }, {{"0491", "NAME"}}, {{"0491", "Anna"}}, "Anna"},
      {[](Conn& c) { return show(c.vn_GetTrimString("NAME")); }, {{"0492", "NAME"}}, {{"0492", "Anna"}}, "Anna"},
      {[](Conn& c) { return show(int64_t(c.vn_KeyAdd("  TAG  "))); }, {{"0496", "TAG"}}, {{"0496", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_KeyDrop(" TAG"))); }, {{"0497", "TAG"}}, {{"0497", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_Seek("K"))); }, {{"0503", "K"}}, {{"0503", "Yes"}}, "-1"},
      {[](Conn& c) { return show(c.vn_Descend("abc")); }, {{"0513", "abc"}}, {{"0513", "xyz"}}, "xyz"},
      {[](Conn& c) { return show(int64_t(c.vn_TagArea("T"))); }, {{"0517", "T"}}, {{"0517", " 2"}}, "2"},
      {[](Conn& c) { return show(int64_t(c.vn_Empty("F"))); }, {{"0540", "F"}}, {{"0540", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_EvalLogical("T"))); }, {{"0543", "T"}}, {{"0543", "Y"}}, "-1"},
      {[](Conn& c) { return show(c.vn_EvalNumeric("1+1")); }, {{"0544", "1+1"}}, {{"0544", "2"}}, "2"},
      {[](Conn& c) { return show(c.vn_EvalString("'a'")); }, {{"0545", "'a'"}}, {{"0545", "a"}}, "a"},
      {[](Conn& c) { return show(int64_t(c.vn_EvalTest(" X "))); }, {{"0546", "X"}}, {{"0546", "3"}}, "3"},
      {[](Conn& c) { return c.vn_SetPassword("key"), std::string(); }, {{"0566", "key"}}, {{"0566", kNoAnswer}}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_QueryTest("X"))); }, {{"0570", "X"}}, {{"0570", " 1"}}, "1"},
      {[](Conn& c) { return show(int64_t(c.vn_WorkArea("KUNDEN"))); }, {{"0571", "KUNDEN"}}, {{"0571", " 2"}}, "2"},
      {[](Conn& c) { return c.vn_SetFields("NAME"), std::string(); }, {{"0583", "NAME"}}, {}, ""},
      {[](Conn& c) { return c.vn_SetFilter("A>1"), std::string(); }, {{"0592", "A>1"}}, {{"0592", kNoAnswer}}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_RYOFilterRestore("F.BMP"))); }, {{"0600", "F.BMP"}}, {{"0600", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_RYOKeyDrop("TAG"))); }, {{"0604", "TAG"}}, {{"0604", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_FieldDecimals("N"))); }, {{"0611", "N"}}, {{"0611", "2"}}, "2"},
      {[](Conn& c) { return show(int64_t(c.vn_FieldNum("NAME"))); }, {{"0613", "NAME"}}, {{"0613", "1"}}, "1"},
      {[](Conn& c) { return show(int64_t(c.vn_FieldOffset("NAME"))); }, {{"0614", "NAME"}}, {{"0614", "2"}}, "2"},
      {[](Conn& c) { return show(c.vn_FieldType("NAME")); }, {{"0615", "NAME"}}, {{"0615", "C"}}, "C"},
      {[](Conn& c) { return show(int64_t(c.vn_FieldWidth("NAME"))); }, {{"0616", "NAME"}}, {{"0616", "20"}}, "20"},
      {[](Conn& c) { return show(int64_t(c.vn_TagDelete("T"))); }, {{"0631", "T"}}, {{"0631", " Y "}}, "-1"},
      {[](Conn& c) {
         // The answer is trimmed and read as two eight-digit hexadecimal words: the result 5 and
         // the row count 7, which replaces the -5.
         int32_t rows = -5;
         const int32_t result = c.vn_QueryRowCount("A>1", rows);
         return show(int64_t(result)) + " " + show(int64_t(rows));
       },
       {{"0646", "A>1"}}, {{"0646", " 0000000500000007 "}}, "5 7"},

      // One number or flag.
      {[](Conn& c) { return show(int64_t(c.vn_Go(70000))); }, {{"0493", "00011170"}}, {{"0493", "5"}}, "5"},
      {[](Conn& c) { return show(int64_t(c.vn_Go(-1))); }, {{"0493", "FFFFFFFF"}}, {{"0493", "0"}}, "0"},
      {[](Conn& c) { return show(int64_t(c.vn_Rlock(5))); }, {{"0502", "5"}}, {{"0502", "Y"}}, "-1"},
      {[](Conn& c) { return c.vn_SetSoftSeek(-1), std::string(); }, {{"0505", "Y"}}, {}, ""},
      {[](Conn& c) { return c.vn_SetExact(0), std::string(); }, {{"0506", "N"}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_SetOrder(2))); }, {{"0507", "0002"}}, {{"0507", " 1 "}}, "1"},
      {[](Conn& c) { return c.vn_SetDeleted(-1), std::string(); }, {{"0508", "Y"}}, {}, ""},
      {[](Conn& c) { return c.vn_Skip(-2), std::string(); }, {{"0509", "FFFFFFFE"}}, {}, ""},
      {[](Conn& c) { return c.vn_Unlock(3), std::string(); }, {{"0510", "00000003"}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_CommitLevel(1))); }, {{"0512", "1"}}, {{"0512", "2"}}, "2"},
      {[](Conn& c) { return show(c.vn_TagName(3)); }, {{"0518", "0003"}}, {{"0518", "NAME"}}, "NAME"},
      {[](Conn& c) { return show(c.vn_IndexName(2)); }, {{"0525", "2"}}, {{"0525", "IDX"}}, "IDX"},
      {[](Conn& c) { return show(c.vn_Alias(3)); }, {{"0530", "3"}}, {{"0530", "KUNDEN"}}, "KUNDEN"},
      {[](Conn& c) { return show(int64_t(c.vn_GetQueryBit(4))); }, {{"0549", "4"}}, {{"0549", "Y"}}, "-1"},
      {[](Conn& c) { return show(c.vn_GetScope(1)); }, {{"0550", "1"}}, {{"0550", "K"}}, "K"},
      {[](Conn& c) { return c.vn_SetCentury(-1), std::string(); }, {{"0556", "Y"}}, {}, ""},
      {[](Conn& c) { return c.vn_SetDateFormat(4), std::string(); }, {{"0557", "00000004"}}, {}, ""},
      {[](Conn& c) { return c.vn_OrderPosSet(0.25), std::string(); }, {{"0558", "0.25"}}, {}, ""},
      {[](Conn& c) { return c.vn_SetTurboRead(-1), std::string(); }, {{"0576", "Y"}}, {}, ""},
      {[](Conn& c) { return c.vn_SetLockTimeout(30), std::string(); }, {{"0577", "30"}}, {{"0577", kNoAnswer}}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_IsEncrypted(0))); }, {{"0578", "0"}}, {{"0578", "N"}}, "0"},
      {[](Conn& c) { return show(int64_t(c.vn_Locked(0))); }, {{"0580", "0"}}, {{"0580", "Y"}}, "-1"},
      {[](Conn& c) { return c.vn_SetTranslate(-1), std::string(); }, {{"0587", "Y"}}, {{"0587", kNoAnswer}}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_SetEpoch(1950))); }, {{"0593", "0000079E"}}, {{"0593", " 1900"}}, "1900"},
      {[](Conn& c) { return show(int64_t(c.vn_SetMemoBlockSize(64))); }, {{"0594", P("64", 10)}}, {{"0594", "40"}}, "64"},
      {[](Conn& c) { return show(int64_t(c.vn_RYOFilterDestroy(1))); }, {{"0598", "0001"}}, {{"0598", "Y"}}, "-1"},
      {[](Conn& c) { return show(c.vn_FieldName(1)); }, {{"0612", "1"}}, {{"0612", "NAME"}}, "NAME"},
      {[](Conn& c) { return show(int64_t(c.vn_QuerySetExact(1))); }, {{"0630", "Y"}}, {{"0630", "Y"}}, "-1"},

      // Several fields.
      {[](Conn& c) { return show(int64_t(c.vn_AppendFrom("F.DBF", 2, "ALL"))); },
       {{"0474", P("F.DBF") + P("2", 10) + P("ALL")}}, {{"0474", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_BlobToFile("PIC", "out.bmp", 7))); },
       {{"0475", P("PIC", 10) + P("out.bmp") + "00000007"}}, {{"0475", "Y"}}, "-1"},
      {[](Conn& c) { return show(c.vn_GetMemo("M", 60)); }, {{"0489", "00000000" "0000003C" "M"}}, {{"0489", "memo"}}, "memo"},
      {[](Conn& c) { return show(int64_t(c.vn_Locate("A=1", -1, 0))); }, {{"0529", "YNA=1"}},
       {{"0529", "       17 rest"}}, "17"},
      {[](Conn& c) { return show(int64_t(c.vn_Index("I.IDX", "NAME", 0, -1, ""))); },
       {{"0534", P("I.IDX") + P("NAME") + P("0", 10) + "Y" + P("")}}, {{"0534", "1"}}, "1"},
      {[](Conn& c) { return show(int64_t(c.vn_CopyFile("C.DBF"))); }, {{"0535", P("C.DBF")}}, {{"0535", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_CopyFileText("C.TXT", 1))); }, {{"0536", P("C.TXT") + "0001"}},
       {{"0536", "Y"}}, "-1"},
      {[](Conn& c) { return c.vn_CreateField("NAME", "C", 20, 0), std::string(); },
       {{"0560", P("NAME", 10) + P("C", 10) + P("20", 10) + P("0", 10)}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_CreateFrom("N.DBF", "N", "S.DBF", 2))); },
       {{"0561", P("N.DBF") + P("N") + P("S.DBF") + P("2", 10)}}, {{"0561", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_CreateNew("DB", "N.DBF", 2, 3))); },
       {{"0562", P("DB") + P("N.DBF") + "2" "00000003"}}, {{"0562", " 4"}}, "4"},
      {[](Conn& c) { return show(int64_t(c.vn_SysProp(1001, reinterpret_cast<void*>(1)))); },
       {{"0563", "000003E9Y"}}, {{"0563", " 1 "}}, "1"},
      {[](Conn& c) { return show(int64_t(c.vn_SysProp(2000, reinterpret_cast<void*>(300)))); },
       {{"0563", "000007D00000012C"}}, {{"0563", "A"}}, "10"},
      {[](Conn& c) { return show(int64_t(c.vn_IndexTag("T.CDX", "TAG", "NAME", 0, 0, ""))); },
       {{"0564", P("T.CDX") + P("TAG") + P("NAME") + P("0", 10) + "N" + P("")}}, {{"0564", "2"}}, "2"},
      {[](Conn& c) { return show(int64_t(c.vn_SetScope("A", "BB"))); }, {{"0567", "00010002" + P("A") + P("BB")}},
       {{"0567", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_PutMemo("M", "text"))); }, {{"0584", P("M", 10) + "text"}},
       {{"0584", "4"}}, "4"},
      {[](Conn& c) { return c.vn_SetQueryBit(5, -1), std::string(); }, {{"0585", "00000005Y"}},
       {{"0585", kNoAnswer}}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_SeekBin(std::string("ab\0c", 4).c_str(), 4))); },
       {{"0586", "00000004" + std::string("ab\0c", 4)}}, {{"0586", "Y"}}, "-1"},
      {[](Conn& c) { return c.vn_SetRelation(2, "KEY"), std::string(); }, {{"0590", "00000002KEY"}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_RYOFilterActivate(1, 2))); }, {{"0595", "00010002"}}, {{"0595", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_RYOFilterGetBit(1, 70))); }, {{"0599", "00010046"}}, {{"0599", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_RYOFilterSave(1, "F.BMP"))); }, {{"0601", "0001F.BMP"}},
       {{"0601", "Yes"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_RYOFilterSetBit(1, 70000, -1))); }, {{"0602", "0001" "00011170" "Y"}},
       {{"0602", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_RYOKeyAdd("TAG", "K"))); }, {{"0603", P("TAG", 10) + "K"}},
       {{"0603", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_IndexOpen("I.CDX"))); }, {{"0620", P("DATA") + P("I.CDX")}},
       {{"0620", " 1"}}, "1"},
      {[](Conn& c) { return c.vn_EnvSettings(1950, 4, 64, -1, -1, 0, 0), std::string(); },
       {{"0621", "079E" "0004" "0040" "YYNN"}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_CopyStructure("S.DBF", "S"))); }, {{"0622", P("S.DBF") + P("S")}},
       {{"0622", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_CopyStructureExtended("E.DBF"))); }, {{"0623", P("E.DBF")}},
       {{"0623", "Y"}}, "-1"},
      {[](Conn& c) { return show(int64_t(c.vn_GetTableType("DB", "T.DBF"))); }, {{"0638", P("DB") + P("T.DBF")}},
       {{"0638", " 2"}}, "2"},

      // Payloads built in the write stream.
      {[](Conn& c) { return show(int64_t(c.vn_PutBlob("PIC", "xyz", 3))); },
       {{"0498", P("PIC", 10) + "00000003" "xyz"}, {"0624", ""}}, {{"0624", "3"}}, "3"},
      {[](Conn& c) { return c.vn_PutRecord(reinterpret_cast<const uint8_t*>(" abc"), 4), std::string(); },
       {{"0499", " abc"}}, {}, ""},
      {[](Conn& c) {
         // Three calls make three 0501 requests. The double goes out with 0008 and its eight raw
         // bytes; the text with 1024 as 0400 and its characters; the int16 -2 with 0001 and the
         // four bytes FE FF FF FF, low byte first.
         const double value = 1.5;
         c.vn_Replace("N", 8, &value);
         c.vn_Replace("NAME", 1024, "Anna");
         const int16_t small = -2;
         c.vn_Replace("I", 1, &small);
         return std::string();
       },
       {{"0501", P("N", 10) + "0008" + bytesOf(1.5)},
        {"0501", P("NAME", 10) + "0400" "Anna"},
        {"0501", P("I", 10) + "0001" + std::string("\xFE\xFF\xFF\xFF", 4)}},
       {}, ""},
      {[](Conn& c) { return show(c.vn_Decrypt("abcd", "pw", 4)); },
       {{"0572", "00000004" "pw" + std::string(253, '\0') + "abcd"}}, {{"0572", "wxyz!"}}, "wxyz"},
      {[](Conn& c) { return show(c.vn_Encrypt("abcd", "pw", 4)); },
       {{"0573", "00000004" "pw" + std::string(253, '\0') + "abcd"}}, {{"0573", "1234"}}, "1234"},

      // SQL on the server.
      {[](Conn& c) {
         // The handle 7 and error 0 are the answer's two eight-digit words. With no message text,
         // the rendered result ends in a space.
         int32_t error = -1;
         std::string message;
         const int32_t handle = c.vn_sql_Prepare(amServer, "DB", {}, -1, "dd.mm.yyyy", 0, 64, {}, false, ttZRFOX, "",
                                                 false, clNormal, error, message);
         return show(int64_t(handle)) + " " + show(int64_t(error)) + " " + message;
       },
       {{"0800", P("DB") + "Y" + P("dd.mm.yyyy", 10) + "NN" "00000040" "2" + P("") + "N" "1" "00000000" "00000000"}},
       {{"0800", "00000007" "00000000"}}, "7 0 "},
      {[](Conn& c) { return c.vn_sql_UnPrepare(amServer, 7), std::string(); }, {{"0801", "00000007"}}, {}, ""},
      {[](Conn& c) {
         // The SQL text is trimmed before it follows the handle. The answer's words 0A, 02 and 14
         // give 10 rows, 2 fields and size 20.
         int32_t rows, fields, size, error;
         std::string message;
         c.vn_sql_OpenSQL(amServer, 7, "  SELECT * FROM T ", rows, fields, size, error, message);
         return show(int64_t(rows)) + " " + show(int64_t(fields)) + " " + show(int64_t(size)) + " " +
                show(int64_t(error)) + " " + message;
       },
       {{"0802", "00000007" "SELECT * FROM T"}}, {{"0802", "0000000A" "00000002" "00000014" "00000000"}},
       "10 2 20 0 "},
      {[](Conn& c) {
         // The statement is trimmed, and its length, 13 as 0000000D, goes between the handle and
         // the text.
         int32_t error = -1;
         std::string message;
         c.vn_sql_ExecSQL(amServer, 7, " DELETE FROM T", {}, error, message);
         return show(int64_t(error)) + " " + message;
       },
       {{"0803", "00000007" "0000000D" "DELETE FROM T"}}, {{"0803", "00000000"}}, "0 "},
      {[](Conn& c) { return c.vn_sql_CloseSQL(amServer, 7), std::string(); }, {{"0804", "00000007"}}, {}, ""},
      {[](Conn& c) { return show(int64_t(c.vn_sql_RecCount(amServer, 7))); }, {{"0805", "00000007"}},
       {{"0805", " 0000000A "}}, "10"},
      {[](Conn& c) { return show(c.vn_sql_GetStructure(amServer, 7)); }, {{"0806", "00000007"}},
       {{"0806", "A\r\nC\r\n000A\r\n"}}, "[A\r\nC\r\n000A\r\n]"},
      {[](Conn& c) { return show(c.vn_sql_GetRecord(amServer, 7, 8, 50, 10, 20)); },
       {{"0807", "00000007" "00000008" "00000003" "0000005C"}}, {{"0807", "rows"}}, "[rows]"},
      {[](Conn& c) { return show(c.vn_sql_ReadBlobData(amServer, 7, 1, 2)); },
       {{"0808", "00000007" "00000001" "00000002"}}, {{"0808", "blob"}}, "[blob]"},
      {[](Conn& c) { return c.vn_sql_SetSystemCollation(amServer), std::string(); }, {{"0820", ""}}, {}, ""},
      {[](Conn& c) { return c.vn_sql_SetMachineCollation(amServer), std::string(); }, {{"0821", ""}}, {}, ""},
      {[](Conn& c) { return c.vn_sql_AddDudenCollation(amServer), std::string(); }, {{"0822", ""}}, {}, ""},
      {[](Conn& c) { return c.vn_sql_AddOlmarCollation(amServer), std::string(); }, {{"0823", ""}}, {}, ""},

      // Relay queries (each ends disconnected).
      {[](Conn& c) { return show(int64_t(c.IsServerConnectedToRelay())); }, {{"0648", P("SRV") + P("GRP")}},
       {{"0648", "Y"}}, "1"},
      {[](Conn& c) { return show(c.GetServerListFromRelay()); }, {{"0649", "GRP"}}, {{"0649", "S1"}}, "[S1]"},
  };
}

TEST_F(RequestCodesTest, EveryCodeSendsItsLayoutAndConvertsItsAnswer) {
  // These settings feed layouts that carry the database name, SQL data path, server and group
  // instead of a call argument.
  connection.SetDataBaseName("DATA");
  connection.SetSQLDataPath("/srv/data/");
  connection.SetServerName("SRV");
  connection.SetGroupName("GRP");
  std::set<std::string> covered;
  for (const Case& c : allCases(folder)) {
    // Labels join the first code and the expected result, because some codes (0055, 0493, 0563)
    // appear in more than one case.
    const std::string label = c.requests.front().first + " " + c.expected;
    {
      std::lock_guard lock(answersMutex);
      // Each case's answers replace the previous ones whole, so any code this case leaves
      // unscripted is answered empty.
      answers = c.answers;
    }
    // The relay cases leave the connection closed.
    if (!connection.Connected()) connection.Connect();
    // Drops the requests that connecting sent, so only the case's own requests are compared.
    newRequests();
    reports.clear();
    EXPECT_EQ(c.call(connection), c.expected) << label;
    // A case that gives its expected result must also report nothing.
    EXPECT_TRUE(reports.empty()) << label << ": " << (reports.empty() ? Report{} : reports[0]);
    // Requests that are not answered are seen by the server after the call returns.
    if (c.answers.count(c.requests.front().first) && c.answers.at(c.requests.front().first) == kNoAnswer)
      connection.vn_RecNo(), reports.clear();
    // Collects what the server saw during the case, including any request from the synchronising
    // call.
    std::vector<standin::RequestFrame> sent = newRequests();
    if (sent.size() > c.requests.size()) sent.resize(c.requests.size());  // the synchronising request
    ASSERT_EQ(sent.size(), c.requests.size()) << label;
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].code, c.requests[i].first) << label;
      EXPECT_EQ(sent[i].body, c.requests[i].second) << label;
      // The first eight header characters must equal those of a header built for the expected body
      // length, so the announced length matches the body sent.
      EXPECT_EQ(sent[i].header.substr(0, 8), standin::answerHeader(c.requests[i].second.size(), false, "0000").substr(0, 8))
          << label;
      covered.insert(sent[i].code);
    }
  }
  std::set<std::string> all;
  std::istringstream codes(kAllCodes);
  for (std::string code; codes >> code;) all.insert(code);
  // Checks the list itself, since a repeated or dropped code would change the count.
  EXPECT_EQ(all.size(), 210u);
  EXPECT_EQ(covered, all);
  // FileReceive stored the 0036 answer in received.txt.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream(folder / "received.txt").rdbuf()), {}),
            "content");
}

// Settings are sent only while connected; without a connection they do nothing.
TEST_F(RequestCodesTest, SettingsWaitForAConnection) {
  // There is no Connect here. Each setter returns without sending, those with a result return 0,
  // and none reports a failure.
  connection.vn_SetCentury(-1);
  connection.vn_SetExact(-1);
  connection.vn_SetSoftSeek(-1);
  connection.vn_SetDeleted(-1);
  connection.vn_SetTurboRead(-1);
  EXPECT_EQ(connection.vn_SetEpoch(1950), 0);
  EXPECT_EQ(connection.vn_SetMemoBlockSize(64), 0);
  EXPECT_EQ(connection.vn_SysProp(1001, nullptr), 0);
  EXPECT_TRUE(reports.empty());
}

// Values that would not fit their fields are refused before anything is sent.
TEST_F(RequestCodesTest, OverLongValuesAndWideNumbersAreRefused) {
  // Each call below carries a value too wide for its field. The file name has 256 characters where
  // 255 fit, and record 70000 exceeds four hexadecimal digits, which end at 65535. "ELEVENCHARS"
  // has eleven characters where ten fit, and the password has 256 characters.
  connect();
  newRequests();
  EXPECT_EQ(connection.vn_CopyFile(std::string(256, 'f').c_str()), 0);
  EXPECT_EQ(connection.vn_RYOFilterGetBit(1, 70000), 0);  // the record field holds four digits
  connection.vn_CreateField("ELEVENCHARS", "C", 10, 0);
  EXPECT_EQ(connection.vn_Decrypt("abcd", std::string(256, 'p').c_str(), 4), nullptr);
  // Each refusal is reported under its own operation's name, in the order of the calls.
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.CopyFile", "CopyFile"},
                                          {"VantorConnection.RYOFilterGetBit", "RYOFilterGetBit"},
                                          {"VantorConnection.CreateField", "CreateField"},
                                          {"VantorConnection.Decrypt", "Decrypt"}}));
  // Only this 0500 reaches the server, so none of the refused calls sent anything.
  connection.vn_RecNo();
  const auto sent = newRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, "0500");
}

// Answers shorter than the caller's data are failures, never read past.
TEST_F(RequestCodesTest, ShortAnswersDoNotReachTheCallersBuffers) {
  connect();
  {
    std::lock_guard lock(answersMutex);
    // Two bytes for a four-byte record, and two bytes where four are to be decrypted.
    answers = {{"0515", "ab"}, {"0572", "xy"}};
  }
  uint8_t record[4] = {'-', '-', '-', '-'};
  connection.vn_GetRecord(record, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 4), "----");
  // vn_Decrypt returns null rather than the two bytes answered.
  EXPECT_EQ(connection.vn_Decrypt("abcd", "pw", 4), nullptr);
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.GetRecord", "GetRecord"},
                                          {"VantorConnection.Decrypt", "Decrypt"}}));
}

// The steps that write or maintain a table tell a refusal of the server's
// engine by its result, and keep the engine's report; a step done (or a
// server that answers nothing) forgets the report of the one before.
TEST_F(RequestCodesTest, AStepTheServersEngineRefusedComesBackWithItsReport) {
  // Write and maintenance steps with their request codes; each returns nonzero once it is done.
  const struct {
    const char* code;
    std::function<int64_t(Conn&)> step;
  } steps[] = {
      {"0477", [](Conn& c) { return c.vn_Delete(); }},
      {"0499", [](Conn& c) { return c.vn_PutRecord(reinterpret_cast<const uint8_t*>(" abc"), 4); }},
      {"0501", [](Conn& c) { return c.vn_Replace("NOTE", 3072, "text"); }},
      {"0511", [](Conn& c) { return c.vn_Commit(); }},
      {"0521", [](Conn& c) { return c.vn_Pack(); }},
      {"0522", [](Conn& c) { return c.vn_Zap(); }},
      {"0542", [](Conn& c) { return c.vn_Reindex(); }},
      {"0569", [](Conn& c) { return c.vn_Recall(); }},
      {"0473", [](Conn& c) { return c.vn_AppendBlank(); }},
      {"0534", [](Conn& c) { return c.vn_Index("I.IDX", "N", 0, 0, ""); }},
      {"0564", [](Conn& c) { return c.vn_IndexTag("", "BYN", "N", 0, 0, ""); }},
  };
  // The answer of a refusal, and of a step done: nothing (as a server that
  // answers nothing to these requests), or the number of the new record or
  // order (0 before a refusal).
  const auto numbered = [](const std::string& code) { return code == "0473" || code == "0534" || code == "0564"; };
  // A refusal is N, an eight-digit number and the engine's message. For 0473 it follows a record
  // number 00000000, and for 0534 and 0564 an order 0, so the refusal is read after that number.
  const auto refused = [&](const std::string& code) {
    return (code == "0473" ? "00000000" : numbered(code) ? "0" : "") + std::string("N00000352Password required.");
  };
  // Done answers are record 7 for AppendBlank, order 2 for the two index steps, and empty for the
  // rest.
  const auto done = [](const std::string& code) {
    return code == "0473" ? std::string("00000007") : code == "0534" || code == "0564" ? "2" : "";
  };
  connection.Connect();
  // Scripts only the step's own code; any other code is answered empty.
  const auto answer = [&](const std::string& code, const std::string& text) {
    std::lock_guard lock(answersMutex);
    answers = {{code, text}};
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.code);
    // A refusal makes the step return 0 and keeps the engine's message for LastRefusal.
    answer(step.code, refused(step.code));
    EXPECT_EQ(step.step(connection), 0);
    EXPECT_EQ(connection.LastRefusal(), "Password required.");
    // Done right after the refusal: the result is nonzero and the refusal before it is forgotten.
    answer(step.code, done(step.code));
    EXPECT_NE(step.step(connection), 0);
    EXPECT_EQ(connection.LastRefusal(), "") << "a stale report stays";
  }
  // A refusal by the engine is a result, not a failure, so nothing is reported.
  EXPECT_TRUE(reports.empty());
}

// A step whose request failed was not done: after a lost connection (with
// OnError told, or the failure raised without it), and when the answer is
// neither empty nor a refusal. The report says why.
TEST_F(RequestCodesTest, AStepWhoseRequestFailedIsNotDone) {
  // Each step is tried three ways: with an answer that is neither empty nor a refusal, after a
  // lost connection, and with no OnError handler.
  const struct {
    const char* code;
    std::function<int64_t(Conn&)> step;
  } steps[] = {
      {"0477", [](Conn& c) { return c.vn_Delete(); }},
      {"0499", [](Conn& c) { return c.vn_PutRecord(reinterpret_cast<const uint8_t*>(" abc"), 4); }},
      {"0501", [](Conn& c) { return c.vn_Replace("NOTE", 3072, "text"); }},
      {"0511", [](Conn& c) { return c.vn_Commit(); }},
      {"0521", [](Conn& c) { return c.vn_Pack(); }},
      {"0542", [](Conn& c) { return c.vn_Reindex(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.code);
    // Every round reconnects, because the round before ended with the connection lost.
    connection.Connect();
    {
      std::lock_guard lock(answersMutex);
      // Y is neither empty nor a refusal, so the step must not count it as done.
      answers = {{step.code, "Y"}};
    }
    reports.clear();
    EXPECT_EQ(step.step(connection), 0) << "an answer that is no refusal was taken for done";
    EXPECT_FALSE(reports.empty());
    // LastRefusal holds a reason even though the server refused nothing.
    EXPECT_NE(connection.LastRefusal(), "");

    // Drops the connection so the next call cannot send.
    connection.ConnectionLostForTest();
    reports.clear();
    EXPECT_EQ(step.step(connection), 0) << "a step without a connection was taken for done";
    EXPECT_FALSE(reports.empty()) << "OnError was not told";
    EXPECT_NE(connection.LastRefusal(), "");

    // Without a handler, the failure is raised instead of reported.
    connection.OnError = nullptr;
    EXPECT_THROW(step.step(connection), EVantorConnectionError);
    recordReports();
  }
}

// Some wrappers report nothing; vn_Replace lets the frame layer's report pass.
TEST_F(RequestCodesTest, SilentWrappersAndTheUncaughtReplace) {
  // With no handler and no connection, these wrappers return 0 or 0.0 and raise nothing.
  connection.OnError = nullptr;
  EXPECT_EQ(connection.vn_Eof(), 0);
  EXPECT_EQ(connection.vn_Seek("K"), 0);
  EXPECT_EQ(connection.vn_Index("I", "K", 0, 0, ""), 0);
  EXPECT_EQ(connection.GetServerDateTime(), 0.0);
  connection.Connect();
  // From here on, the server closes the session on any request.
  serve([](standin::ServerSession& s, const standin::RequestFrame&) { s.close(); });
  try {
    connection.vn_Replace("N", 1024, "x");
    FAIL() << "vn_Replace must let the failure pass";
  } catch (const EVantorConnectionError& e) {
    // The message names the frame layer's operation rather than vn_Replace, which shows the
    // failure passed through unchanged.
    EXPECT_STREQ(e.what(), "[VantorConnection.ClientStreamSendReceive]Connection lost");
  }
}

}  // namespace
}  // namespace vantor::test
