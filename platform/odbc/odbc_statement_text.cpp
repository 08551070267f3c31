// ODBC back end, reading the program's own SELECT texts (see the header).
#include "platform/odbc/odbc_statement_text.h"

#include <cctype>
#include <regex>

#include "platform/odbc/odbc_sql_literals.h"

namespace ferrolink::data::odbc {

CountQuery CountQueryFor(const std::string& select_sql) {
  static const std::regex kStarSelect(R"(^\s*select\s+(top\s+(\d+)\s+)?\*\s+from\s+([\s\S]+?)\s*;?\s*$)",
                                      std::regex::icase);
  std::smatch m;
  if (std::regex_match(select_sql, m, kStarSelect)) {
    CountQuery q{"SELECT COUNT(*) FROM " + m[3].str(), std::nullopt};
    if (m[2].matched) q.top = std::stoll(m[2].str());
    return q;
  }
  std::string inner = select_sql;
  while (!inner.empty() && (inner.back() == ';' || std::isspace(static_cast<unsigned char>(inner.back()))))
    inner.pop_back();
  return {"SELECT COUNT(*) FROM (" + inner + ") AS ferrolink_counted", std::nullopt};
}

std::optional<std::string> InsertTargetOf(const std::string& select_sql) {
  static const std::regex kSelect(R"(^\s*select\s+[\s\S]+?\s+from\s+([\s\S]+?)(\s+where\s[\s\S]*)?\s*;?\s*$)",
                                  std::regex::icase);
  std::smatch m;
  if (!std::regex_match(select_sql, m, kSelect)) return std::nullopt;
  const std::string name = m[1].str();
  if (name.empty()) return std::nullopt;
  if (name.front() == '[' || name.find('.') != std::string::npos) return name;
  return QuoteName(name);
}

}  // namespace ferrolink::data::odbc
