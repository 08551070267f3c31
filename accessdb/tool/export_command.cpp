// ferrolink-access export FILE TABLE: the table as CSV (RFC 4180, header
// row, LF line ends). NULL is an empty field; text is quoted with doubled
// quotes; other values take the text form of FormatValue().
#include <cstdio>
#include <string>

#include "accessdb/database.h"
#include "accessdb/tool/command.h"

namespace accessdb::tool {
namespace {

void PutQuoted(const std::string& s, std::string& out) {
  out.push_back('"');
  for (char ch : s) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  out.push_back('"');
}

int RunExport(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 2) return Fail("usage: export FILE TABLE");
  auto db = Database::open(args[0], {options.password});
  auto table = db->table(args[1]);
  std::string line;
  for (size_t i = 0; i < table->columns.size(); ++i) {
    if (i) line.push_back(',');
    PutQuoted(table->columns[i].name, line);
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  auto cur = db->scan(table);
  std::string out;
  out.reserve(1 << 16);
  while (cur->next()) {
    const auto& row = cur->row();
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) out.push_back(',');
      const Value& v = row[i];
      if (v.kind == ValueKind::Text) PutQuoted(v.text, out);
      else if (!v.isNull()) out += FormatValue(v);
    }
    out.push_back('\n');
    if (out.size() > (1 << 15)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : Fail("write error");
}

const CommandRegistration kExport({"export", "export FILE TABLE", "writes the table's rows as CSV", RunExport});

}  // namespace
}  // namespace accessdb::tool
