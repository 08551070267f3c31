// ferrolink-access import FILE TABLE CSV: appends the rows of a CSV file in
// the export format (header row of column names, RFC 4180 quoting, an empty
// unquoted field for NULL, binary values as hex) to an existing table,
// through the bulk path: the whole file is one atomic statement, so a bad
// row leaves the table as it was.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/error.h"
#include "accessdb/executor.h"
#include "accessdb/sql/literal_convert.h"
#include "accessdb/tool/command.h"

namespace accessdb::tool {
namespace {

struct Field {
  std::string text;
  bool quoted = false;
};

// Reads one CSV record starting at `at`; false at the end of the input.
bool NextRecord(const std::string& s, size_t& at, std::vector<Field>& fields) {
  fields.clear();
  if (at >= s.size()) return false;
  Field f;
  while (true) {
    if (at < s.size() && s[at] == '"') {
      f.quoted = true;
      ++at;
      while (at < s.size()) {
        if (s[at] == '"') {
          if (at + 1 < s.size() && s[at + 1] == '"') {
            f.text.push_back('"');
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        f.text.push_back(s[at++]);
      }
    }
    while (at < s.size() && s[at] != ',' && s[at] != '\n' && s[at] != '\r') f.text.push_back(s[at++]);
    fields.push_back(std::move(f));
    f = Field{};
    if (at >= s.size()) return true;
    if (s[at] == ',') {
      ++at;
      continue;
    }
    if (s[at] == '\r') ++at;
    if (at < s.size() && s[at] == '\n') ++at;
    return true;
  }
}

bool HexToBytes(const std::string& hex, std::vector<uint8_t>& out) {
  if (hex.size() % 2) return false;
  auto v = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = v(hex[i]), lo = v(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi * 16 + lo));
  }
  return true;
}

void ConvertField(const Field& f, const ColumnDef& c, bool jet3, Value& out) {
  if (f.text.empty() && !f.quoted) {
    sql::ConvertLiteral({}, c, jet3, out);
    return;
  }
  if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
    out.setText() = f.text;
    return;
  }
  if (c.type == ColumnType::Binary || c.type == ColumnType::Ole) {
    if (!HexToBytes(f.text, out.setBytes())) throw AccessError(sql::kTypeMismatch, -3464);
    return;
  }
  sql::ConvertLiteral({sql::Literal::Kind::Text, f.text, false, 0}, c, jet3, out);
}

int RunImport(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 3) return Fail("usage: import FILE TABLE CSV");
  std::ifstream in(args[2], std::ios::binary);
  if (!in) return Fail("cannot read '" + args[2] + "'");
  std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  OpenOptions open;
  open.password = options.password;
  open.read_write = true;
  auto db = Database::open(args[0], open);
  sql::Executor executor(*db);
  sql::Executor::BulkAppend bulk(executor, args[1]);
  const TableDef& table = bulk.table();
  const bool jet3 = db->format().isJet3();

  size_t at = 0;
  std::vector<Field> fields;
  if (!NextRecord(csv, at, fields)) return Fail("'" + args[2] + "' has no header row");
  std::vector<int> column_of(fields.size(), -1);
  for (size_t i = 0; i < fields.size(); ++i) {
    const ColumnDef* c = table.findColumn(fields[i].text);
    if (!c)
      return Fail("The INSERT INTO statement contains the following unknown field name: '" + fields[i].text +
                  "'. Make sure you have typed the name correctly, and try the operation again.");
    column_of[i] = int(c - table.columns.data());
  }
  std::vector<Value> row(table.columns.size());
  uint64_t line = 1;
  while (NextRecord(csv, at, fields)) {
    ++line;
    if (fields.size() == 1 && fields[0].text.empty() && !fields[0].quoted) continue;  // blank line
    if (fields.size() != column_of.size())
      return Fail("row " + std::to_string(line) + ": Number of query values and destination fields are not the same.");
    for (auto& v : row) v.setNull();
    for (size_t i = 0; i < table.columns.size(); ++i)
      if (table.columns[i].type == ColumnType::Boolean) row[i].setBool(false);
    try {
      for (size_t i = 0; i < fields.size(); ++i)
        ConvertField(fields[i], table.columns[size_t(column_of[i])], jet3, row[size_t(column_of[i])]);
      bulk.add(row);
    } catch (const std::exception& e) {
      return Fail("row " + std::to_string(line) + ": " + e.what());
    }
  }
  bulk.commit();
  std::printf("%llu row(s) imported\n", (unsigned long long)bulk.rows());
  return 0;
}

const CommandRegistration kImport({"import", "import FILE TABLE CSV",
                                   "appends a CSV file (export format) to a table in one statement", RunImport});

}  // namespace
}  // namespace accessdb::tool
