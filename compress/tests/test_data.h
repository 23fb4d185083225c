// Inputs the compression tests share: random bytes, text, runs and a mix like
// the table records the library packs in practice.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace compress_test {

// Each byte is the low 8 bits of one mt19937 output, so a given seed and length give the same
// bytes on every run.
inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// Words joined by spaces, with a sentence end ".\n" chosen about once in eleven; the string is cut
// to exactly n bytes, so it may stop mid-word.
inline std::vector<uint8_t> proseText(size_t n, uint32_t seed = 2) {
  static const char* words[] = {"der", "Kunde", "bestellt", "am", "Montag", "zwei", "Tische", "und", "einen",
                                "Stuhl", "the", "order", "ships", "from", "Hamburg", "with", "invoice", "number",
                                "Rechnung", "Lieferung", "Datum", "Betrag", "customer", "table", "record"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += words[rng() % (sizeof words / sizeof *words)];
    s += (rng() % 11 == 0) ? ".\n" : " ";
  }
  s.resize(n);
  return {s.begin(), s.end()};
}

// Each record is 80 fixed-width bytes: a space, an 8-digit index, a name padded to 30, a city
// padded to 20, an amount of 12 with two decimals, an 8-digit number and T or F. Name and city
// repeat with the index modulo 7 and 3.
inline std::vector<uint8_t> tableRecords(size_t n, uint32_t seed = 3) {
  std::mt19937 rng(seed);
  std::string s;
  char line[160];
  for (int i = 0; s.size() < n; ++i) {
    std::snprintf(line, sizeof line, " %08d%-30s%-20s%12.2f%08u%c", i, (i % 7 ? "Mueller GmbH" : "Schmidt & Partner KG"),
                  (i % 3 ? "Hamburg" : "Muenchen"), double(rng() % 1000000) / 100.0, unsigned(20200101u + rng() % 1231),
                  (rng() % 2) ? 'T' : 'F');
    s += line;
  }
  s.resize(n);
  return {s.begin(), s.end()};
}

// Appends chunks in turn: 1 MiB of table records, 1 MiB of prose, 256 KiB of random bytes, each
// seeded by the chunk index, then cuts to n. For n below 1 MiB, such as 400000, only the first
// chunk, table records with seed 0, is used.
inline std::vector<uint8_t> mixedData(size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  const size_t chunk = 1 << 20;
  for (uint32_t i = 0; out.size() < n; ++i) {
    std::vector<uint8_t> part = i % 3 == 0 ? tableRecords(chunk, i) : i % 3 == 1 ? proseText(chunk, i) : randomBytes(chunk / 4, i);
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(n);
  return out;
}

// Replaces any existing file; a failed open or write is not reported.
inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the whole file; a file that cannot be opened gives an empty vector.
inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace compress_test
