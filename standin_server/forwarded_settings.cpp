// Settings of the engine and of the current work area.
#include "engine/mxe_engine.h"
#include "table_forwarder.h"
#include "wire_text.h"

namespace standin {
namespace {

namespace zr = vantor::zr;

// A payload isY accepts becomes -1 and any other becomes 0; these are the on and off values the
// engine setters here receive.
int16_t onOff(std::string_view p) { return isY(p) ? -1 : 0; }

}  // namespace

void TableForwarder::addSettings() {
  auto& op = operations_;
  // Each switch request hands the converted flag to its engine setter and answers with an empty
  // body.
  op["0505"] = [](std::string_view p) { zr::zr_SetSoftSeek(onOff(p)); return std::string(); };
  op["0506"] = [](std::string_view p) { zr::zr_SetExact(onOff(p)); return std::string(); };
  op["0508"] = [](std::string_view p) { zr::zr_SetDeleted(onOff(p)); return std::string(); };
  op["0556"] = [](std::string_view p) { zr::zr_SetCentury(onOff(p)); return std::string(); };
  // The date format and the epoch go through parseHex, while the memo block size and the commit
  // level go through parseDec.
  op["0557"] = [](std::string_view p) { zr::zr_SetDateFormat(int16_t(parseHex(p))); return std::string(); };
  op["0576"] = [](std::string_view p) { zr::zr_SetTurboRead(onOff(p)); return std::string(); };
  // These two also return what the setter returned: the epoch through dec, the memo block size
  // through hex with four digits.
  op["0593"] = [](std::string_view p) { return dec(zr::zr_SetEpoch(int16_t(parseHex(p)))); };
  op["0594"] = [](std::string_view p) { return hex(zr::zr_SetMemoBlockSize(int16_t(parseDec(p))), 4); };
  op["0621"] = [](std::string_view p) {
    // Each field call reads the next field of the payload, so these lines must follow the
    // payload's layout: three four-digit hex fields, then four flags.
    PayloadFields f(p);
    zr::zr_SetEpoch(int16_t(f.hexField(4)));
    zr::zr_SetDateFormat(int16_t(f.hexField(4)));
    zr::zr_SetMemoBlockSize(int16_t(f.hexField(4)));
    zr::zr_SetDeleted(f.flag() ? -1 : 0);
    zr::zr_SetCentury(f.flag() ? -1 : 0);
    zr::zr_SetSoftSeek(f.flag() ? -1 : 0);
    zr::zr_SetExact(f.flag() ? -1 : 0);
    return std::string();
  };
  // An engine property: the item, then its value as a flag, a digit or
  // eight hexadecimal digits, by item.
  op["0563"] = [](std::string_view p) {
    PayloadFields f(p);
    // The item arrives as eight hex digits but is narrowed to 16 bits.
    const uint16_t item = uint16_t(f.hexField(8));
    const std::string_view value = f.tail();
    intptr_t data = 0;
    // A value of exactly eight characters is read as hex; "Y" or "1" gives 1; anything else, such
    // as "N", gives 0.
    if (value.size() == 8) data = parseHex(value);
    else if (value == "Y" || value == "1") data = 1;
    // The number travels to the engine as a pointer-sized value, and the engine's result is
    // answered as eight hex digits.
    return hex(zr::zr_SysProp(int16_t(item), reinterpret_cast<void*>(data)), 8);
  };
  op["0512"] = [](std::string_view p) { return dec(zr::zr_CommitLevel(int16_t(parseDec(p)))); };
  // These three return an empty optional instead of an empty string, so they produce no answer
  // text.
  op["0566"] = [](std::string_view p) -> std::optional<std::string> {
    // The copy gives the engine a NUL-terminated text, which a string_view does not promise.
    zr::zr_SetPassword(std::string(p).c_str());
    return std::nullopt;
  };
  op["0577"] = [](std::string_view p) -> std::optional<std::string> {
    zr::zr_SetLockTimeout(int16_t(parseDec(p)));
    return std::nullopt;
  };
  op["0587"] = [](std::string_view p) -> std::optional<std::string> {
    zr::zr_SetTranslate(onOff(p));
    return std::nullopt;
  };
  op["0625"] = [](std::string_view) { return dec(zr::zr_OpenMode()); };
  op["0618"] = [](std::string_view) { return text(zr::zr_Version()); };
  op["0531"] = [](std::string_view) { return text(zr::zr_BaseDate()); };
  op["0532"] = [](std::string_view) { return text(zr::zr_BaseName()); };
  // The area number is read as decimal and the answer is a yes or no.
  op["0578"] = [](std::string_view p) { return yn(zr::zr_IsEncrypted(int16_t(parseDec(p)))); };
}

}  // namespace standin
