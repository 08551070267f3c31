// Planning the views of one click toward SQL Server (see view_plan.h).
#include "transfer/view_plan.h"

#include <map>

#include "shell/kit/error_report.h"
#include "shell/kit/object_kinds.h"
#include "shell/kit/utf8_text.h"
#include "transfer/query_translation/query_translation.h"
#include "transfer/query_translation/view_order.h"

namespace ferrolink {

ViewPlan PlanViews(const QStringList& selected, const QuerySource& file, const ObjectList& access_objects,
                   const ObjectList& server) {
  ViewPlan plan;
  // The translator asks for a table's field names through this lookup; without a fields reader,
  // every table has none.
  const accesssql::ColumnLookup columns = [&](const std::string& table) {
    std::vector<std::string> out;
    if (file.fields)
      for (const QString& f : file.fields(FromUtf8(table))) out.push_back(Utf8(f));
    return out;
  };
  std::map<std::string, PlannedView> translated;
  std::vector<accesssql::ViewToCreate> to_order;
  for (const QString& name : selected) {
    try {
      // file.text may throw for an unreadable query; the catch below keeps that exception in the
      // refusal.
      const accesssql::Translation t = accesssql::TranslateAccessQuery(Utf8(file.text(name)), columns);
      // The refusal reason names the construct the translator could not express.
      if (!t.translated) {
        plan.refused.push_back({name, QStringLiteral("not translated into T-SQL: ") + FromUtf8(t.construct), {}});
        continue;
      }
      PlannedView view{name, FromUtf8(t.tsql), {}};
      for (const std::string& note : t.notes) view.notes << FromUtf8(note);
      // Translated views are kept by UTF-8 name and looked up again once the order is known.
      translated.emplace(Utf8(name), std::move(view));
      to_order.push_back({Utf8(name), t.sources});
    } catch (...) {
      plan.refused.push_back({name, DescribeException(std::current_exception()), std::current_exception()});
    }
  }

  std::vector<std::string> queries, on_server;
  // Only the List1 entries of view kind count as Access queries; every List2 name counts as
  // already on the server.
  for (int i = 0; i < access_objects.count(); ++i)
    if (access_objects.kind(i) == kKindView) queries.push_back(Utf8(access_objects.text(i)));
  for (int i = 0; i < server.count(); ++i) on_server.push_back(Utf8(server.text(i)));

  // Refusals for unknown sources or cycles are added after the translation refusals.
  const accesssql::ViewOrder order = accesssql::OrderViews(to_order, queries, on_server);
  for (const auto& [name, reason] : order.refused) plan.refused.push_back({FromUtf8(name), FromUtf8(reason), {}});
  // Views are planned in the computed order; names without a translation are skipped.
  for (const std::string& name : order.order) {
    const auto found = translated.find(name);
    if (found != translated.end()) plan.views.push_back(found->second);
  }
  return plan;
}

}  // namespace ferrolink
