// The order in which views are created on SQL Server: a view that reads
// another view of the same transfer comes after it, whatever order the user
// selected them in.
//
// Transfer engine, query translation; pure functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ferrolink::accesssql {

struct ViewToCreate {
  std::string name;
  std::vector<std::string> sources;  // Translation::sources
};

struct ViewOrder {
  std::vector<std::string> order;  // names, each after the views it reads
  // Views that cannot be created, each with the reason: part of a cycle, or
  // reading a query that is neither sent nor on the server.
  std::vector<std::pair<std::string, std::string>> refused;
};

// `views`: the queries being sent, in selection order. `access_queries`: the
// names of all the Access file's queries (a source that is none of them is a
// table); `server_objects`: the names the server has already. Letter case is
// ignored in names.
ViewOrder OrderViews(const std::vector<ViewToCreate>& views, const std::vector<std::string>& access_queries,
                     const std::vector<std::string>& server_objects);

}  // namespace ferrolink::accesssql
