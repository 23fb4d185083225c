/*
 * WildcardMatch folds both strings to lower case, then Matcher walks pattern and text together. A
 * literal or "?" takes one character, "<" takes one character that parseSet and CharSet::accepts
 * approve, and "*" hands over to matchStar, which tries the rest of the pattern at each later text
 * position. With two or more stars, `failed_` records each (star, text position) pair that failed,
 * so no pair is tried twice.
 */
#include "wildcard.h"

#include <string>
#include <vector>

#include "zip_errors.h"

namespace mxezip {
namespace {

struct CharSet {
  bool valid = false;     // closed by ">"
  size_t end = 0;         // pattern index after ">"
  bool accepts(std::string_view p, size_t open, char c) const;
};

// Parses the set that opens at p[open] == '<'.
CharSet parseSet(std::string_view p, size_t open) {
  CharSet s;
  // The first ">" after "<" closes the set, so ">" can never be a member.
  size_t close = p.find('>', open + 1);
  if (close == std::string_view::npos) return s;
  s.valid = true;
  s.end = close + 1;
  return s;
}

bool CharSet::accepts(std::string_view p, size_t open, char c) const {
  size_t i = open + 1;
  size_t close = end - 1;
  bool negate = false;
  // Only a leading "!" or "^" negates: "<!>" accepts any character, and "<>" accepts none.
  if (i < close && (p[i] == '!' || p[i] == '^')) {
    negate = true;
    ++i;
  }
  bool hit = false;
  const auto u = [](char x) { return static_cast<unsigned char>(x); };
  while (i < close) {
    // A range takes three characters inside the set, so in "<a->" the "-" is a plain member beside
    // "a".
    if (i + 2 < close && p[i + 1] == '-') {
      if (u(p[i]) <= u(c) && u(c) <= u(p[i + 2])) hit = true;  // a range whose end is below its start holds nothing
      i += 3;
    } else {
      if (p[i] == c) hit = true;
      ++i;
    }
  }
  return hit != negate;
}

class Matcher {
 public:
  Matcher(std::string_view pattern, std::string_view text) : p_(pattern), t_(text) {
    size_t stars = 0;
    for (size_t i = 0; i < p_.size(); ++i)
      if (p_[i] == '*') starIndex_.push_back(i), ++stars;
    // Remember failed (star, text position) pairs so that several stars cannot
    // make the search exponential.
    if (stars > 1) {
      const size_t cells = stars * (t_.size() + 1);
      // 3 stars over a 10-character text need 33 cells; above 2^26 cells the pattern is refused.
      if (cells > (size_t(1) << 26)) throw EInvalidSetting("Name pattern too complex to match");
      failed_.assign(cells, 0);
    }
  }

  bool match(size_t p, size_t t) {
    while (p < p_.size()) {
      const char c = p_[p];
      if (c == '*') return matchStar(p, t);
      if (t == t_.size()) return false;
      if (c == '?') {
        ++p, ++t;
      } else if (c == '<') {
        const CharSet set = parseSet(p_, p);
        if (!set.valid || !set.accepts(p_, p, t_[t])) return false;
        p = set.end;
        ++t;
      } else {
        if (c != t_[t]) return false;
        ++p, ++t;
      }
    }
    return t == t_.size();
  }

 private:
  bool matchStar(size_t p, size_t t) {
    // A trailing star takes whatever text is left.
    if (p + 1 == p_.size()) return true;
    CharSet restrict;
    if (p_[p + 1] == '<') {
      restrict = parseSet(p_, p + 1);
      if (!restrict.valid) return false;
    }
    const size_t star = starNumber(p);
    // The star first takes nothing and then one more character on each round; `k` reaches the
    // text's end, so the rest can match empty.
    for (size_t k = t; k <= t_.size(); ++k) {
      uint8_t* seen = failed_.empty() ? nullptr : &failed_[star * (t_.size() + 1) + k];
      if (!(seen && *seen)) {
        if (match(p + 1, k)) return true;
        if (seen) *seen = 1;
      }
      // "*<0-9>x" on "12x": at k=0 the rest fails, "1" is a digit, and at k=1 it matches; a
      // non-digit would stop the scan.
      if (k < t_.size() && restrict.valid && !restrict.accepts(p_, p + 1, t_[k])) break;
    }
    return false;
  }

  size_t starNumber(size_t p) const {
    for (size_t i = 0; i < starIndex_.size(); ++i)
      if (starIndex_[i] == p) return i;
    return 0;
  }

  std::string_view p_, t_;
  std::vector<size_t> starIndex_;
  std::vector<uint8_t> failed_;
};

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = foldAsciiLower(c);
  return out;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view text) {
  if (pattern == "*") return true;
  // The folded copies outlive the Matcher, whose views point into them.
  const std::string p = folded(pattern), t = folded(text);
  return Matcher(p, t).match(0, 0);
}

}  // namespace mxezip
