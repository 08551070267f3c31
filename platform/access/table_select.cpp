// Table select recognition (see table_select.h).
#include "platform/access/table_select.h"

#include <cctype>

namespace ferrolink::data {

namespace {

// Every method first skips blanks. A failed word or symbol leaves the position just after those
// blanks.
class Scanner {
 public:
  explicit Scanner(const std::string& s) : s_(s) {}
  void blanks() {
    while (i_ < s_.size() && std::isspace((unsigned char)s_[i_])) ++i_;
  }
  bool word(const char* w) {
    blanks();
    size_t k = 0;
    while (w[k]) {
      // The keyword must be passed in lower case, since only the text is lowered before comparing.
      if (i_ + k >= s_.size() || std::tolower((unsigned char)s_[i_ + k]) != w[k]) return false;
      ++k;
    }
    // A keyword ends at a non-identifier character.
    if (i_ + k < s_.size() && (std::isalnum((unsigned char)s_[i_ + k]) || s_[i_ + k] == '_')) return false;
    i_ += k;
    return true;
  }
  bool symbol(char c) {
    blanks();
    if (i_ < s_.size() && s_[i_] == c) { ++i_; return true; }
    return false;
  }
  bool number(int64_t* n) {
    blanks();
    size_t start = i_;
    int64_t v = 0;
    while (i_ < s_.size() && std::isdigit((unsigned char)s_[i_])) {
      // Parsing stops once the value passes 2^50, so the next v * 10 + 9 stays inside int64_t. A
      // longer number fails the whole query.
      if (v > (int64_t(1) << 50)) return false;
      v = v * 10 + (s_[i_++] - '0');
    }
    *n = v;
    return i_ > start;
  }
  bool name(std::string* out) {
    blanks();
    // A bracketed name is taken verbatim up to the first "]", with no escapes. "[]" and an
    // unclosed "[" fail.
    if (i_ < s_.size() && s_[i_] == '[') {
      size_t close = s_.find(']', i_ + 1);
      if (close == std::string::npos) return false;
      *out = s_.substr(i_ + 1, close - i_ - 1);
      i_ = close + 1;
      return !out->empty();
    }
    size_t start = i_;
    while (i_ < s_.size() && (std::isalnum((unsigned char)s_[i_]) || s_[i_] == '_' || (unsigned char)s_[i_] >= 0x80)) ++i_;
    *out = s_.substr(start, i_ - start);
    return !out->empty();
  }
  // One optional ";" and trailing blanks are all that may follow.
  bool end() {
    symbol(';');
    blanks();
    return i_ == s_.size();
  }

 private:
  // Only a reference is held, so the scanned string must outlive the Scanner.
  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace

std::optional<TableSelect> ParseTableSelect(const std::string& sql) {
  Scanner sc(sql);
  TableSelect sel;
  if (!sc.word("select")) return std::nullopt;
  if (sc.word("top")) {
    int64_t n = 0;
    if (!sc.number(&n)) return std::nullopt;
    sel.top = n;
  }
  // Example: "select TOP 5 * from [Orders];" gives table "Orders" with top 5. "SELECT a FROM t"
  // fails at "*".
  if (!sc.symbol('*') || !sc.word("from") || !sc.name(&sel.table) || !sc.end()) return std::nullopt;
  return sel;
}

}  // namespace ferrolink::data
