// The two single-byte code pages the data uses: Windows-1252 ("ANSI", table
// data, keys, ini files) and code page 850 ("OEM", tables flagged as OEM).
// Our own tables: conversion to and from UTF-8 and between the two pages,
// and the Windows simple upper/lower case mapping. Nothing here depends on
// the process locale.
//
// Choices where the pages have gaps:
// - The five bytes cp1252 leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) stand
//   for the C1 control characters of the same number (U+0081 ...), as
//   Windows converts them, so they survive a trip through UTF-8.
// - UTF-8 characters without a cp1252 byte, and malformed UTF-8, become '?'.
// - Between ANSI and OEM a character present in both pages keeps its
//   identity; one missing from the target becomes an ASCII look-alike
//   (Š -> S, “ -> ", box lines -> | - +) or '?'.
// - Case mapping changes a letter only when its partner exists in the same
//   page (ÿ <-> Ÿ in cp1252, but ß, µ and cp850's ÿ stay); bytes that are
//   not letters never change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

enum class CodePage { Ansi, Oem };  // cp1252, cp850

using ByteTable = std::array<uint8_t, 256>;

// 256-byte tables for callers that map bytes in loops.
const ByteTable& upperTable(CodePage page = CodePage::Ansi);
const ByteTable& lowerTable(CodePage page = CodePage::Ansi);
const ByteTable& ansiToOemTable();
const ByteTable& oemToAnsiTable();

inline uint8_t upperByte(uint8_t c, CodePage page = CodePage::Ansi) { return upperTable(page)[c]; }
inline uint8_t lowerByte(uint8_t c, CodePage page = CodePage::Ansi) { return lowerTable(page)[c]; }

// Case mapping of a whole text, returning a copy or changing it in place.
std::string toUpper(std::string_view text, CodePage page = CodePage::Ansi);
std::string toLower(std::string_view text, CodePage page = CodePage::Ansi);
void toUpperInPlace(char* text, size_t length, CodePage page = CodePage::Ansi);
void toLowerInPlace(char* text, size_t length, CodePage page = CodePage::Ansi);

// Compares the upper-cased bytes as unsigned values, shorter text first on a
// common prefix. Returns <0, 0 or >0.
int compareIgnoringCase(std::string_view a, std::string_view b, CodePage page = CodePage::Ansi);
bool equalsIgnoringCase(std::string_view a, std::string_view b, CodePage page = CodePage::Ansi);

// ANSI <-> OEM, byte for byte (the length never changes).
std::string ansiToOem(std::string_view ansi);
std::string oemToAnsi(std::string_view oem);
void ansiToOemInPlace(char* text, size_t length);
void oemToAnsiInPlace(char* text, size_t length);

// The Unicode code point a byte stands for.
char32_t codePoint(uint8_t c, CodePage page = CodePage::Ansi);

// cp1252 bytes to UTF-8 and back (see above for what cannot be converted).
std::string ansiToUtf8(std::string_view ansi);
std::string utf8ToAnsi(std::string_view utf8);

}  // namespace os
