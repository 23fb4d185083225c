// Keys and writers killed half-way. The steps of a write are ordered so
// that what a killed writer leaves is passed over, mended by the next
// writer, or found when the table is opened, never silently wrong:
// - an append writes its record, then its keys, then the header's count:
//   keys past the count stand for no record (the moves pass them), and the
//   next append at that number takes out the keys the bytes still in the
//   file give before it writes its own bytes over them (once they are
//   gone, nothing in the file tells which keys are left);
// - a record write adds the record's new keys (their pages written when
//   the index locks are released), writes the record and only then takes
//   out its old keys: a writer killed in between leaves one key too many,
//   never one too few nor a new key over an old record alone;
// - a blank append adds no key: its record's keys go in with its first
//   write, and on a shared table the record stays locked until then.
//
// What a killed writer leaves must be found at the open, which must stay
// cheap and must never take another user's write under way for damage:
// counting every key costs time in proportion to the table and races with
// the writers. So a write says what it is doing in the index file itself,
// with a write mark (core/index/write_marks.h) in a signed and checked block
// of bytes the format leaves free, where no other program's bytes are (the
// format says where). A record write marks its record
// under its first key round's locks, before its keys or bytes move; a blank
// append, in an index round of its own, before the header counts the record.
// The last key round takes the mark out after its pages are written, in the
// header write that round makes anyway. An exclusive table, which holds its
// changes in memory, marks the whole table once and takes that out when a
// full commit or the close has put every change in the files. A clean file
// holds no mark.
//
// The open reads the marks under the index lock. A marked record another
// user holds locked is work under way: its writer holds the record lock from
// before it marks until after its mark is out. A marked record nobody holds
// locked, and a whole-table mark, are a killed writer's: the file's tags are
// reported. With no mark left, the last record's key is looked up in each
// tag, which finds a record another program appended without its keys.
// Writes that found every slot taken are only counted, naming no record;
// while any is, and in a file without a place for marks, the open counts
// every key of the file's tags instead, allowing for writes under way. A
// rebuild takes out every mark but the rebuilding area's own.
//
// That look costs the lock and a descent of every tag, on every open. So the
// mark block also names the table's last record, with a fingerprint of its
// bytes, as it stood with its keys in every tag: the shared writer of that
// record names it when its mark goes, and an open whose look found the keys
// names it for the next. An open that finds, without the lock, every mark
// clear and that record last, its bytes unchanged, finds what the look would
// find then: a writer at work or killed since shows by its mark, records
// appended or a last record changed do not answer to the name. A mark of
// the named record or of the whole table takes the name out. The name holds
// the table's field layout too: the same bytes under fields another program
// moved in the header give other keys. Tags whose keys read memo texts do
// not take this look (another program can rewrite a memo without a byte of
// the table or the index file changing), and a remembered check's answer
// (key_checks_passed.h) only with the memo file's stamp unchanged too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "area/table_area.h"
#include "core/index/write_marks.h"
#include "mxe_driver.h"
#include "records/record_write.h"

namespace mxe::driver {

// Whether the key the order stands on is not record r's, for a record
// another user's write marks (DbfOrder::othersWriting): a write that failed
// after its new key was in, and that the disk would not let its writer take
// back, leaves the record under both keys until the writer can. Reads the
// record from the file; the area stays where it is. The moves and the
// query's key scans pass such a key.
bool keyStaleUnderOthersWrite(WORKAREA* area, TableArea& table, DbfOrder& order, int32_t r);

// Takes out of every order the keys `image` gives where they point at record n.
// False when an order could not be locked or a key not deleted (reported):
// the bytes of `image` must then stay in the file for a later append.
bool removeStaleKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* image);

// Moves record n's keys from those of `oldImage` (null: the record has no
// keys yet) to those of the current buffer around `writeBytes`, which puts
// the record into the file: new keys first, old keys last, in one round of
// index locks taken before anything moves. The write lands whole (every
// page of it in the files: true) or is undone under the same locks, the
// files as they were (false after a report: a lock, 1700; a key, 4750 unless
// `quiet`; a write, 2500): the old keys back, the record's old bytes back
// through `restoreBytes`, the new keys out. A first write's record is not
// put back here: its caller takes it back (keysIn stays false). Where the
// undo itself fails the write's mark stays for the next open.
// `storeMemos` stores the record's memo texts in blocks no record points to
// yet, under the locks and the write's mark, before any key moves, so that
// a text that cannot be stored fails the write with nothing changed.
bool writeWithKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* oldImage, bool quiet,
                   const std::function<bool()>& storeMemos, const std::function<bool()>& writeBytes,
                   const std::function<bool()>& restoreBytes, KeysIn& keys);

// The name an index file gives record `record` as keyed, from the
// fingerprint of its bytes (index::recordFingerprint): with the table's
// field layout folded in.
index::KeyedRecord keyedName(const TableArea& table, uint32_t record, uint64_t recordFingerprint);

// Reports 800 for each tag whose keys the engine keeps (any but a custom
// tag) in an index file a killed writer left marked, and for each tag of one
// key per record (no FOR condition, not unique) that lacks the last record's
// key, asking for the index to be rebuilt. Looks at the index files of every
// open order, or at the one of `bagPath` alone, right after they were
// opened. False when one was reported. Costs a look at each index file's
// first page and one key lookup per tag, unless the files are as a check
// that passed left them (key_checks_passed.h). `tableJustSized`: the open
// read the table's length just now, so its stamp is as fresh.
bool checkKeyTrust(WORKAREA* area, TableArea& table, const std::string& bagPath = {}, bool tableJustSized = false);

}  // namespace mxe::driver
