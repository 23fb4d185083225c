// Moving through the current work area, and the block and row requests that
// move and read records in one answer.
#include <algorithm>
#include <stdexcept>

#include "engine/engine_reports.h"
#include "engine/mxe_engine.h"
#include "table_forwarder.h"
#include "wire_text.h"

namespace standin {
namespace {

namespace zr = vantor::zr;

std::string recordImage() {
  std::string image(size_t(std::max(zr::zr_RecSize(), 0)), '\0');
  if (!image.empty()) zr::zr_GetRecord(image.data());
  return image;
}

// One record of a paging answer: where the move ended ('0' on a record,
// '1' before the first, '2' after the last), the record number and image.
std::string pagedRecord() {
  const char result = zr::zr_Eof() ? '2' : zr::zr_Bof() ? '1' : '0';
  return std::string(1, result) + hex(zr::zr_RecNo(), 8) + recordImage();
}

// The 0-based row of the current record: -1 before the first, the record
// count after the last (as the flat interface counts rows locally).
int32_t currentRow() {
  if (zr::zr_Bof()) return -1;
  if (zr::zr_Eof()) return zr::zr_RecCount();
  return zr::zr_RecNo() - 1;
}

constexpr int32_t kRowFound = 0;
constexpr int32_t kRowOutside = 265923;

int32_t goToRow(int32_t row) {
  if (row < 0) {
    zr::zr_GoTop();
    zr::zr_Skip(-1);
    return kRowOutside;
  }
  if (row < zr::zr_RecCount()) {
    zr::zr_Go(row + 1);
    return kRowFound;
  }
  zr::zr_GoBottom();
  zr::zr_Skip(1);
  return kRowOutside;
}

}  // namespace

void TableForwarder::addNavigation() {
  auto& op = operations_;
  op["0470"] = [](std::string_view) { return dec(zr::zr_RecCount()); };
  op["0476"] = [](std::string_view) { return yn(zr::zr_Bof()); };
  op["0478"] = [](std::string_view) { return yn(zr::zr_Deleted()); };
  op["0479"] = [](std::string_view) { return yn(zr::zr_Eof()); };
  op["0494"] = [](std::string_view) { return moveAnswer([] { zr::zr_GoBottom(); }); };
  op["0495"] = [](std::string_view) { return moveAnswer([] { zr::zr_GoTop(); }); };
  op["0500"] = [](std::string_view) { return dec(zr::zr_RecNo()); };
  op["0516"] = [](std::string_view) { return dec(zr::zr_Count()); };
  op["0520"] = [](std::string_view) { return dec(zr::zr_OrderRecNo()); };
  op["0548"] = [](std::string_view) { return yn(zr::zr_Found()); };
  op["0493"] = [](std::string_view p) {
    vantor::ForgetEngineReports();
    zr::zr_Go(parseHex(p));
    const int32_t ordinal = zr::zr_OrderRecNo();
    return hex(ordinal, 8) + (engineReported() ? refusalAnswer() : std::string());
  };
  op["0509"] = [](std::string_view p) {
    const int32_t count = parseHex(p);
    return moveAnswer([count] { zr::zr_Skip(count); });
  };
  op["0504"] = [this](std::string_view p) {
    const int16_t area = int16_t(parseHex(p));
    currentArea_ = area;
    return dec(zr::zr_Select(area));
  };
  op["0503"] = [](std::string_view p) {
    vantor::ForgetEngineReports();
    const int16_t found = zr::zr_Seek(std::string(p).c_str());
    return engineReported() ? refusalAnswer() : yn(found);
  };
  op["0586"] = [](std::string_view p) {
    PayloadFields f(p);
    const int32_t length = f.hexField(8);
    const std::string_view key = f.tail();
    if (length < 0 || size_t(length) > key.size() || length > INT16_MAX) throw std::runtime_error("bad key length");
    vantor::ForgetEngineReports();
    const int16_t found = zr::zr_SeekBin(key.data(), int16_t(length));
    return engineReported() ? refusalAnswer() : yn(found);
  };
  op["0529"] = [](std::string_view p) {
    PayloadFields f(p);
    const bool backwards = f.flag(), continueSearch = f.flag();
    vantor::ForgetEngineReports();
    const int32_t found = zr::zr_Locate(std::string(f.tail()).c_str(), backwards ? -1 : 0, continueSearch ? -1 : 0);
    return engineReported() ? refusalAnswer() : dec(found);
  };
  op["0524"] = [](std::string_view) { return number(zr::zr_OrderPosGet()); };
  op["0558"] = [](std::string_view p) { zr::zr_OrderPosSet(parseNumber(p)); return std::string(); };
}

int32_t TableForwarder::goToEnd(int step) {
  const auto go = [step] { step > 0 ? zr::zr_GoTop() : zr::zr_GoBottom(); };
  go();
  const int32_t ordinal = zr::zr_OrderRecNo();
  go();  // on the end's key again, wherever reading the ordinal put the order
  return ordinal;
}

int32_t TableForwarder::goToRecordKey(int32_t recNo) {
  zr::zr_Go(recNo);
  const int32_t ordinal = zr::zr_OrderRecNo();
  zr::zr_Go(recNo);
  return ordinal;
}

void TableForwarder::addPaging() {
  auto& op = operations_;
  // A block of records from LastRecNo on, in the direction asked for, read
  // as a table reads locally: a move that finds no further record leaves
  // the engine on the last (first) record and ends the block with one entry
  // for end of file (beginning of file).
  //
  // The block walks the keys of the order by skipping alone: reading a
  // record's ordinal, or going to a record by its number, puts the order on
  // the record's first key, and in a tag that holds a record twice (a
  // damaged one) a walk that went on from there would come back to it and
  // never end. So the ordinals are counted along the walk, and a block goes
  // on from the key the client stands on: where the block before it, with
  // nothing between them, served that record first.
  op["0626"] = [this](std::string_view p) {
    if (p.size() != 2 + 3 + 16) throw std::runtime_error("bad fetch request");
    PayloadFields f(p);
    const bool firstCrack = f.flag(), lastCrack = f.flag();
    const bool moveLastAtEof = f.decField(1) == 1;
    const int getMode = f.decField(1);
    f.raw(1);  // the previous get mode: the engine's cursor already says where the last block ended
    const int32_t fetchCount = f.hexField(8);
    const int32_t lastRecNo = f.hexField(8);
    if (getMode < 0 || getMode > 2 || fetchCount < 1) throw std::runtime_error("bad fetch request");
    const int step = getMode == 2 ? -1 : 1;
    const std::string filler(size_t(std::max(zr::zr_RecSize(), 0)), ' ');
    std::string records;
    int32_t count = 0;
    int32_t ordinal = 0;  // of the key the engine stands on
    std::vector<FetchedKey> served;
    auto add = [&](char result) {
      const bool ok = result == '0';
      records += result + hex(zr::zr_RecNo(), 8) + hex(ok ? ordinal : 0, 8) + (ok ? recordImage() : filler);
      ++count;
      if (ok) served.push_back({zr::zr_RecNo(), ordinal});
    };
    auto addEnd = [&] {
      step > 0 ? zr::zr_GoBottom() : zr::zr_GoTop();
      add(step > 0 ? '2' : '1');
    };
    // A move the engine reported on was not made: the block ends with an
    // error entry that carries the report in place of an image, so that
    // the client ends its walk with it instead of at a false end.
    vantor::ForgetEngineReports();
    auto refused = [&] {
      if (!engineReported()) return false;
      std::string text = vantor::EngineReportsSinceForget().front().text.substr(0, filler.size());
      text.resize(filler.size(), '\0');
      records += '3' + hex(zr::zr_RecNo(), 8) + hex(0, 8) + text;
      ++count;
      lastFetch_ = {};
      return true;
    };
    const LastFetch last = std::move(lastFetch_);
    lastFetch_ = {};
    const bool resuming = !firstCrack && !lastCrack;
    const auto from = std::find_if(last.keys.begin(), last.keys.end(),
                                   [lastRecNo](const FetchedKey& key) { return key.recNo == lastRecNo; });
    const bool goesOn = resuming && getMode != 0 && last.area == currentArea_ && last.step == step &&
                        from != last.keys.end();
    if (goesOn && last.atEnd) {
      // What followed the record is known: the rest of that block, then the end.
      for (auto key = from + 1; key != last.keys.end() && count + 1 < fetchCount; ++key) {
        zr::zr_Go(key->recNo);
        if (refused()) return hex(count, 8) + records;
        ordinal = key->ordinal;
        add('0');
      }
      addEnd();
      if (refused()) return hex(count, 8) + records;
      lastFetch_ = {currentArea_, step, std::move(served), true};
      return hex(count, 8) + records;
    }
    if (goesOn) {
      // The engine stands on that block's last key: back to the one the client stands on.
      const int32_t back = int32_t(last.keys.end() - from) - 1;
      if (back > 0) zr::zr_Skip(-step * back);
      ordinal = from->ordinal;
    } else if (resuming) {
      ordinal = goToRecordKey(lastRecNo);
    }
    if (refused()) return hex(count, 8) + records;
    bool atEnd = false;
    if (getMode == 0) {
      char result = '0';
      if (zr::zr_Bof() && zr::zr_Eof()) {
        result = '2';
      } else if (zr::zr_Eof() && moveLastAtEof) {
        zr::zr_GoBottom();
        if (zr::zr_Eof()) result = '2';
      }
      ordinal = zr::zr_OrderRecNo();
      if (refused()) return hex(count, 8) + records;
      add(result);
      served.clear();  // reading the ordinal may have moved the order
    } else {
      bool crack = step > 0 ? firstCrack : lastCrack;
      bool fromEnd = firstCrack || lastCrack;
      while (count < fetchCount) {
        const int32_t before = fromEnd ? 0 : zr::zr_RecNo();
        if (crack) {
          ordinal = goToEnd(step);
        } else {
          zr::zr_Skip(step);
          ordinal += step;
        }
        crack = fromEnd = false;
        if (refused()) return hex(count, 8) + records;
        const bool end = step > 0 ? zr::zr_Eof() != 0 : zr::zr_Bof() != 0;
        if (end || zr::zr_RecNo() == before) {
          addEnd();
          if (refused()) return hex(count, 8) + records;
          atEnd = true;
          break;
        }
        add('0');
      }
    }
    if (!served.empty()) lastFetch_ = {currentArea_, step, std::move(served), atEnd};
    return hex(count, 8) + records;
  };
  op["0591"] = [](std::string_view p) {
    PayloadFields f(p);
    const bool firstCrack = f.flag(), lastCrack = f.flag();
    f.raw(1);
    const int getMode = f.decField(1);
    if (firstCrack) zr::zr_GoTop();
    else if (lastCrack) zr::zr_GoBottom();
    else if (getMode == 1) zr::zr_Skip(1);
    else if (getMode == 2) zr::zr_Skip(-1);
    return pagedRecord();
  };
  // A page: `count` records from the current one on, each as in a paging
  // answer, preceded by their number.
  op["0617"] = [](std::string_view p) {
    const int32_t wanted = parseHex(p);
    std::string page;
    int32_t count = 0;
    for (; count < wanted && !zr::zr_Eof(); ++count) {
      page += pagedRecord();
      zr::zr_Skip(1);
    }
    return hex(count, 8) + page;
  };
  op["0632"] = [](std::string_view) { zr::zr_GoTop(); zr::zr_Skip(-1); return pagedRecord(); };
  op["0633"] = [](std::string_view) { zr::zr_GoBottom(); zr::zr_Skip(1); return pagedRecord(); };
  op["0634"] = [](std::string_view) { zr::zr_GoBottom(); return pagedRecord(); };
  op["0635"] = [](std::string_view) { zr::zr_GoTop(); return pagedRecord(); };
  op["0637"] = [](std::string_view p) { zr::zr_Go(parseHex(p)); return pagedRecord(); };
  op["0639"] = [](std::string_view) { return pagedRecord(); };
  op["0636"] = [](std::string_view p) {
    PayloadFields f(p);
    const int32_t row = f.hexField(8);
    int32_t count = f.hexField(8);
    goToRow(row);
    if (zr::zr_Bof() && count > 0) {
      zr::zr_GoTop();
      --count;
    } else if (zr::zr_Eof() && count < 0) {
      zr::zr_GoBottom();
      ++count;
    }
    if (count != 0) zr::zr_Skip(count);
    return hex(currentRow(), 8);
  };
  op["0644"] = [](std::string_view p) { return hex(goToRow(parseHex(p)), 8); };
  op["0645"] = [](std::string_view) { return hex(currentRow(), 8); };
}

}  // namespace standin
