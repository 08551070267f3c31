// Which selected Access queries become SQL Server views, with what text,
// and in what order, before the first one is sent.
//
// Transfer engine, toward SQL Server. Each query's Access SQL is read and
// translated into T-SQL (transfer/query_translation); a query that cannot
// be translated, that reads a query neither sent nor on the server, or
// that is part of a cycle is refused here with the reason, and the others
// come in an order where every view follows the views it reads.
#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <vector>

#include "shell/kit/object_list.h"

namespace ferrolink {

struct PlannedView {
  QString name;
  QString select;      // the T-SQL SELECT for "CREATE VIEW [name] AS "
  QStringList notes;   // what the view does differently from the query
};

struct RefusedView {
  QString name;
  QString reason;
  std::exception_ptr error;  // the error itself, when one was thrown
};

struct ViewPlan {
  std::vector<PlannedView> views;  // in creation order
  std::vector<RefusedView> refused;
};

// How the plan reads the Access file: a query's SQL text (throws when
// unreadable), and a table's field names (empty when not known).
struct QuerySource {
  std::function<QString(const QString& query)> text;
  std::function<QStringList(const QString& table)> fields;
};

// `selected`: the queries to send, in the order the click met them;
// `access_objects`: List1 (its views are the file's queries); `server`:
// List2, what the server has already.
ViewPlan PlanViews(const QStringList& selected, const QuerySource& file, const ObjectList& access_objects,
                   const ObjectList& server);

}  // namespace ferrolink
