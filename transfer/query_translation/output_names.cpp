// Naming a query's output columns as Access does (see output_names.h).
#include "transfer/query_translation/output_names.h"

#include <map>

#include "platform/access/access_names.h"

namespace ferrolink::accesssql {
namespace {

// The tables of a FROM clause in order, each as (qualifier, table name):
// a table is qualified by its alias when it has one.
void TablesOf(const TableSource& s, std::vector<std::pair<std::string, std::string>>& out) {
  switch (s.kind) {
    case TableSource::Kind::Table:
      out.emplace_back(s.alias.empty() ? s.name.back() : s.alias, s.name.back());
      break;
    case TableSource::Kind::Subquery:
      out.emplace_back(s.alias, std::string());
      break;
    case TableSource::Kind::Join:
      TablesOf(*s.left, out);
      TablesOf(*s.right, out);
      break;
  }
}

}  // namespace

std::vector<NamedItem> NameOutputColumns(const Select& s, const ColumnLookup& lookup) {
  std::vector<std::pair<std::string, std::string>> tables;
  for (const auto& source : s.from) TablesOf(source, tables);
  auto fields = [&](const std::string& table) {
    return lookup && !table.empty() ? lookup(table) : std::vector<std::string>{};
  };

  std::vector<NamedItem> items(s.items.size());
  int expressions = 0;
  for (size_t i = 0; i < s.items.size(); ++i) {
    const SelectItem& item = s.items[i];
    const Expr& e = *item.expr;
    NamedItem& named = items[i];
    if (e.kind == Expr::Kind::Name && e.star) {
      for (const auto& [qualifier, table] : tables) {
        if (!e.parts.empty() && !data::SameAccessName(e.parts.back(), qualifier)) continue;
        for (const std::string& f : fields(table)) named.columns.push_back({qualifier, f, f});
      }
    } else if (!item.alias.empty()) {
      named.columns.push_back({{}, {}, item.alias});
    } else if (e.kind == Expr::Kind::Name && !e.parts.empty()) {
      const std::string qualifier = e.parts.size() > 1 ? e.parts[e.parts.size() - 2] : std::string();
      named.columns.push_back({qualifier, e.parts.back(), e.parts.back()});
    } else {
      const std::string name = "Expr" + std::to_string(1000 + expressions++);
      named.columns.push_back({{}, {}, name});
      named.alias = name;
    }
  }

  std::map<std::string, int> uses;
  for (const NamedItem& item : items)
    for (const OutputColumn& c : item.columns) ++uses[data::FoldAccessName(c.name)];
  for (size_t i = 0; i < items.size(); ++i) {
    NamedItem& item = items[i];
    const bool star = s.items[i].expr->kind == Expr::Kind::Name && s.items[i].expr->star;
    for (OutputColumn& c : item.columns) {
      if (uses[data::FoldAccessName(c.name)] < 2 || c.field.empty() || c.qualifier.empty()) continue;
      if (!s.items[i].alias.empty()) continue;
      c.name = c.qualifier + "." + c.field;
      if (star) item.expand = true;
      else item.alias = c.name;
    }
  }
  return items;
}

}  // namespace ferrolink::accesssql
