// ferrolink-access query-sql FILE QUERY: the stored query's SQL text as
// Access shows it in SQL view (its CR LF line breaks kept).
#include <cstdio>

#include "accessdb/database.h"
#include "accessdb/query/query_sql.h"
#include "accessdb/tool/command.h"

namespace accessdb::tool {
namespace {

int RunQuerySql(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 2) return Fail("usage: query-sql FILE QUERY");
  auto db = Database::open(args[0], {options.password});
  std::string sql = StoredQuerySql(*db, args[1]);
  std::fwrite(sql.data(), 1, sql.size(), stdout);
  std::fputs("\n", stdout);
  return 0;
}

const CommandRegistration kQuerySql({"query-sql", "query-sql FILE QUERY",
                                     "prints the SQL text of a stored query", RunQuerySql});

}  // namespace
}  // namespace accessdb::tool
