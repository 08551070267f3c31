// ferrolink-access sql FILE "STATEMENT" | sql FILE -: runs statements on the
// file through the engine's SQL executor. With "-" the script comes from
// standard input, statements separated by ";" (outside literals and names);
// each is atomic by itself, and the first failing one stops the script with
// its error and where it starts. SELECT prints its rows as CSV, the other
// statements print how many rows they affected.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "accessdb/database.h"
#include "accessdb/file/pager.h"
#include "accessdb/executor.h"
#include "accessdb/sql/script.h"
#include "accessdb/tool/command.h"

namespace accessdb::tool {
namespace {

void PrintQuoted(const std::string& s, std::string& out) {
  out.push_back('"');
  for (char ch : s) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  out.push_back('"');
}

void PrintResult(Database& db, const sql::ExecuteResult& r) {
  if (!r.returns_rows) {
    if (r.records_affected > 0) std::printf("%lld row(s) affected\n", (long long)r.records_affected);
    return;
  }
  std::string out;
  for (size_t i = 0; i < r.table->columns.size(); ++i) {
    if (i) out.push_back(',');
    PrintQuoted(r.table->columns[i].name, out);
  }
  out.push_back('\n');
  auto cur = db.scan(r.table);
  int64_t n = 0;
  while ((!r.top || n < *r.top) && cur->next()) {
    ++n;
    const auto& row = cur->row();
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) out.push_back(',');
      if (row[i].kind == ValueKind::Text) PrintQuoted(row[i].text, out);
      else if (!row[i].isNull()) out += FormatValue(row[i]);
    }
    out.push_back('\n');
    if (out.size() > (1 << 15)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

int RunSql(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 2) return Fail("usage: sql FILE \"STATEMENT\" | sql FILE -");
  OpenOptions open;
  open.password = options.password;
  open.read_write = true;
  auto db = Database::open(args[0], open);
  sql::Executor executor(*db);
  if (args[1] != "-") {
    db->pager().setSyncMode(SyncMode::Full);  // one statement: make it power-cut safe
    PrintResult(*db, executor.execute(args[1]));
    return 0;
  }
  // A script: every statement is atomic against a crash; the file is
  // synced to disk once, when the pager closes, rather than per statement.
  db->pager().setSyncMode(SyncMode::Normal);
  std::string script((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  for (const auto& st : sql::SplitScript(script)) {
    try {
      PrintResult(*db, executor.execute(st.text));
    } catch (const std::exception& e) {
      return Fail("statement " + std::to_string(st.number) + " (line " + std::to_string(st.line) + ", column " +
                  std::to_string(st.column) + "): " + e.what());
    }
  }
  return 0;
}

const CommandRegistration kSql({"sql", "sql FILE \"STATEMENT\"|-", "runs SQL statements (\"-\": a script on stdin)",
                                RunSql});

}  // namespace
}  // namespace accessdb::tool
