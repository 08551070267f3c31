// The translator's entry point (see query_translation.h).
#include "transfer/query_translation/query_translation.h"

#include "transfer/query_translation/access_sql_parser.h"
#include "transfer/query_translation/tsql_writer.h"

namespace ferrolink::accesssql {

Translation TranslateAccessQuery(const std::string& access_sql, const ColumnLookup& columns) {
  Translation result;
  try {
    const auto query = ParseSelectQuery(access_sql);
    TsqlWriter writer;
    writer.columns = columns;
    result.tsql = writer.query(*query, /*outermost=*/true);
    result.notes = std::move(writer.notes);
    result.sources = std::move(writer.sources);
    result.translated = true;
  } catch (const Untranslatable& e) {
    result.construct = e.what();
  } catch (const SyntaxError& e) {
    result.construct = e.what();
  }
  return result;
}

}  // namespace ferrolink::accesssql
