// Rebuilding a stored query's SQL text. One routine per query kind; they
// share the SELECT builder (select, crosstab, delete, append, make-table all
// are a SELECT underneath).
#include "accessdb/query/query_sql.h"

#include <cctype>

namespace accessdb {
namespace {

namespace attr = query_attribute;

using namespace query_flag;
// Column rows of an append query that hold VALUES (...) items.
constexpr int kAppendValue = 0x8000;
// Column rows of a crosstab: row headings and the column heading (pivot).
constexpr int kCrosstabPivot = 0x01;
constexpr int kCrosstabNormal = 0x02;

constexpr const char* kUnionPart1 = "X7YZ_____1";
constexpr const char* kUnionPart2 = "X7YZ_____2";

const char* const kBreak = kQueryLineBreak;

enum class Kind { Select, Crosstab, Delete, Update, Append, MakeTable, DataDefinition, PassThrough, Union };

bool KindFromObjectFlags(uint32_t flags, Kind& kind) {
  switch (flags & query_kind::kMask) {
    case query_kind::kSelect: kind = Kind::Select; return true;
    case query_kind::kCrosstab: kind = Kind::Crosstab; return true;
    case query_kind::kDelete: kind = Kind::Delete; return true;
    case query_kind::kUpdate: kind = Kind::Update; return true;
    case query_kind::kAppend: kind = Kind::Append; return true;
    case query_kind::kMakeTable: kind = Kind::MakeTable; return true;
    case query_kind::kDataDefinition: kind = Kind::DataDefinition; return true;
    case query_kind::kPassThrough: kind = Kind::PassThrough; return true;
    case query_kind::kUnion: kind = Kind::Union; return true;
    default: return false;
  }
}

// The kind numbers of the kType row.
bool KindFromTypeRow(int type, Kind& kind) {
  static const Kind kinds[] = {Kind::Select, Kind::MakeTable, Kind::Append, Kind::Update, Kind::Delete,
                               Kind::Crosstab, Kind::DataDefinition, Kind::PassThrough, Kind::Union};
  if (type < 1 || type > 9) return false;
  kind = kinds[type - 1];
  return true;
}

std::string Join(const std::vector<std::string>& items, const char* separator = ", ") {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

class QueryText {
 public:
  QueryText(const std::vector<QueryRow>& rows, std::string name) : rows_(rows), name_(std::move(name)) {}

  std::vector<const QueryRow*> rowsOf(int attribute) const {
    std::vector<const QueryRow*> out;
    for (const QueryRow& r : rows_)
      if (r.attribute == attribute) out.push_back(&r);
    return out;
  }

  const QueryRow* rowOf(int attribute) const {
    std::vector<const QueryRow*> all = rowsOf(attribute);
    if (all.size() > 1) fail("more than one row of attribute " + std::to_string(attribute));
    return all.empty() ? nullptr : all.front();
  }

  static bool has(const QueryRow* row, int mask) { return row && row->flag && (*row->flag & mask) != 0; }
  bool hasFlag(int mask) const { return has(rowOf(attr::kFlag), mask); }

  [[noreturn]] void fail(const std::string& what) const {
    throw AccessError("The stored definition of query '" + name_ + "' cannot be read: " + what + ".");
  }

  std::string parameters() const {
    std::vector<std::string> items;
    for (const QueryRow* p : rowsOf(attr::kParameter)) {
      std::string type;
      int t = p->flag.value_or(0);
      switch (t) {
        case 0: type = "Value"; break;
        case 1: type = "Bit"; break;
        case 2: type = "Byte"; break;
        case 3: type = "Short"; break;
        case 4: type = "Long"; break;
        case 5: type = "Currency"; break;
        case 6: type = "IEEESingle"; break;
        case 7: type = "IEEEDouble"; break;
        case 8: type = "DateTime"; break;
        case 9: type = "Binary"; break;
        case 10: type = "Text"; break;
        case 11: type = "LongBinary"; break;
        case 12: type = "LongText"; break;
        case 15: type = "Guid"; break;
        case 16: type = "Decimal"; break;
        default: fail("a parameter of unknown type " + std::to_string(t));
      }
      std::string item = QuoteIdentifier(p->name1.value_or(""), false) + " " + type;
      if (t == 10 && p->extra.value_or(0) > 0) item += "(" + std::to_string(*p->extra) + ")";
      items.push_back(item);
    }
    return items.empty() ? "" : "PARAMETERS " + Join(items) + ";" + kBreak;
  }

  std::string remoteDb(const std::optional<std::string>& path, const std::optional<std::string>& type) const {
    if (!path && !type) return "";
    std::string out = " IN '" + path.value_or("") + "'";
    if (type) out += " [" + *type + "]";
    return out;
  }

  std::string fromList() const { return BuildFromList(rowsOf(attr::kTable), rowsOf(attr::kJoin), name_); }

  std::string selectType() const {
    std::string out;
    if (hasFlag(kDistinct)) {
      out = "DISTINCT";
    } else if (hasFlag(kDistinctRow)) {
      out = "DISTINCTROW";
    }
    if (hasFlag(kTop)) {
      if (!out.empty()) out += ' ';
      out += "TOP " + rowOf(attr::kFlag)->name1.value_or("");
      if (hasFlag(kPercent)) out += " PERCENT";
    }
    return out;
  }

  // The SELECT statement: columns and every clause after them. `into` goes
  // after the columns (make-table queries).
  std::string select(const std::vector<const QueryRow*>& columns, const std::vector<const QueryRow*>& groups,
                     bool with_keyword, const std::string& into) const {
    std::string out;
    if (with_keyword) {
      out += "SELECT ";
      std::string type = selectType();
      if (!type.empty()) out += type + " ";
    }
    std::vector<std::string> items;
    for (const QueryRow* c : columns) {
      std::string item = c->expression.value_or("");
      if (c->name1) item += " AS " + QuoteIdentifier(*c->name1, false);
      items.push_back(item);
    }
    if (hasFlag(kSelectStar)) items.push_back("*");
    out += Join(items);
    out += into;
    std::string from = fromList();
    if (!from.empty()) {
      out += kBreak;
      out += "FROM " + from;
      if (const QueryRow* remote = rowOf(attr::kRemoteDb)) out += remoteDb(remote->name1, remote->expression);
    }
    if (const QueryRow* where = rowOf(attr::kWhere); where && where->expression)
      out += std::string(kBreak) + "WHERE " + *where->expression;
    std::vector<std::string> grouping;
    for (const QueryRow* g : groups) grouping.push_back(g->expression.value_or(""));
    if (!grouping.empty()) out += std::string(kBreak) + "GROUP BY " + Join(grouping);
    if (const QueryRow* having = rowOf(attr::kHaving); having && having->expression)
      out += std::string(kBreak) + "HAVING " + *having->expression;
    out += orderBy();
    return out;
  }

  std::string orderBy() const {
    std::vector<std::string> items;
    for (const QueryRow* o : rowsOf(attr::kOrderBy)) {
      std::string item = o->expression.value_or("");
      if (o->name1 && (*o->name1 == "D" || *o->name1 == "d")) item += " DESC";
      items.push_back(item);
    }
    return items.empty() ? "" : std::string(kBreak) + "ORDER BY " + Join(items);
  }

  const QueryRow& typeRow() const {
    static const QueryRow empty;
    const QueryRow* t = rowOf(attr::kType);
    return t ? *t : empty;
  }

  // Standard clauses around the statement: parameters before, the owner
  // access option and the semicolon after.
  std::string standard(const std::string& body) const {
    std::string out = parameters() + body;
    if (hasFlag(kOwnerAccess)) out += std::string(kBreak) + "WITH OWNERACCESS OPTION";
    return out + ";";
  }

  std::string selectQuery() const { return standard(select(rowsOf(attr::kColumn), rowsOf(attr::kGroupBy), true, "")); }

  std::string crosstabQuery() const {
    std::vector<const QueryRow*> columns, groups;
    const QueryRow* transform = nullptr;
    const QueryRow* pivot = nullptr;
    for (const QueryRow* c : rowsOf(attr::kColumn)) {
      if (has(c, kCrosstabNormal)) {
        columns.push_back(c);
      } else if (has(c, kCrosstabPivot)) {
        if (pivot) fail("two column headings");
        pivot = c;
      } else {
        if (transform) fail("two values");
        transform = c;
      }
    }
    for (const QueryRow* g : rowsOf(attr::kGroupBy))
      if (has(g, kCrosstabNormal)) groups.push_back(g);
    std::string body;
    if (transform && transform->expression) {
      body += "TRANSFORM " + *transform->expression;
      if (transform->name1) body += " AS " + QuoteIdentifier(*transform->name1, false);
      body += kBreak;
    }
    body += select(columns, groups, true, "");
    body += std::string(kBreak) + "PIVOT " + (pivot ? pivot->expression.value_or("") : "");
    return standard(body);
  }

  std::string deleteQuery() const {
    return standard("DELETE " + select(rowsOf(attr::kColumn), rowsOf(attr::kGroupBy), false, ""));
  }

  std::string updateQuery() const {
    std::string body = "UPDATE " + fromList();
    if (const QueryRow* remote = rowOf(attr::kRemoteDb)) body += remoteDb(remote->name1, remote->expression);
    std::vector<std::string> sets;
    for (const QueryRow* c : rowsOf(attr::kColumn))
      sets.push_back(QuoteIdentifier(c->name2.value_or(""), true) + " = " + c->expression.value_or(""));
    body += std::string(kBreak) + "SET " + Join(sets);
    if (const QueryRow* where = rowOf(attr::kWhere); where && where->expression)
      body += std::string(kBreak) + "WHERE " + *where->expression;
    return standard(body);
  }

  std::string appendQuery() const {
    const QueryRow& type = typeRow();
    std::string body = "INSERT INTO " + QuoteIdentifier(type.name1.value_or(""), true);
    std::vector<const QueryRow*> columns, values;
    std::vector<std::string> targets;
    for (const QueryRow* c : rowsOf(attr::kColumn)) {
      (has(c, kAppendValue) ? values : columns).push_back(c);
      if (c->name2) targets.push_back(QuoteIdentifier(*c->name2, true));
    }
    if (!targets.empty()) body += " (" + Join(targets) + ")";
    body += remoteDb(type.name2, type.expression);
    body += kBreak;
    if (!values.empty()) {
      std::vector<std::string> items;
      for (const QueryRow* v : values) items.push_back(v->expression.value_or(""));
      body += "VALUES (" + Join(items) + ")";
    } else {
      body += select(columns, rowsOf(attr::kGroupBy), true, "");
    }
    return standard(body);
  }

  std::string makeTableQuery() const {
    const QueryRow& type = typeRow();
    std::string into = " INTO " + QuoteIdentifier(type.name1.value_or(""), true) + remoteDb(type.name2, type.expression);
    return standard(select(rowsOf(attr::kColumn), rowsOf(attr::kGroupBy), true, into));
  }

  // A union keeps its two SELECTs as typed; line breaks become CR LF.
  std::string unionPart(const char* id) const {
    for (const QueryRow* t : rowsOf(attr::kTable)) {
      if (t->name2 && *t->name2 == id) {
        const std::string& text = t->expression.value_or("");
        size_t b = 0, e = text.size();
        while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
        std::string out;
        for (size_t i = b; i < e; ++i) {
          if (text[i] == '\r' || text[i] == '\n') {
            while (i + 1 < e && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
            out += kBreak;
          } else {
            out += text[i];
          }
        }
        return out;
      }
    }
    fail(std::string("the union part ") + id + " is missing");
  }

  std::string unionQuery() const {
    std::string body = unionPart(kUnionPart1) + kBreak + "UNION ";
    if (!hasFlag(kUnionDistinct)) body += "ALL ";
    body += unionPart(kUnionPart2);
    body += orderBy();
    return standard(body);
  }

  // Data-definition and pass-through queries are their text as typed (the
  // file may keep a terminating NUL).
  std::string typedText() const {
    std::string text = typeRow().expression.value_or("");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }

 private:
  const std::vector<QueryRow>& rows_;
  std::string name_;
};

}  // namespace

std::string BuildQuerySql(const std::vector<QueryRow>& rows, uint32_t object_flags, const std::string& query_name) {
  QueryText q(rows, query_name);
  Kind kind;
  if (!KindFromObjectFlags(object_flags, kind))
    throw AccessError("Query '" + query_name + "' is of a kind whose SQL text cannot be rebuilt.");
  if (kind == Kind::Select) {
    // Some files mark every query as a select query; the kind row knows better.
    const QueryRow* type = q.rowOf(query_attribute::kType);
    Kind from_row;
    if (type && type->flag && KindFromTypeRow(*type->flag, from_row)) kind = from_row;
  }
  switch (kind) {
    case Kind::Select: return q.selectQuery();
    case Kind::Crosstab: return q.crosstabQuery();
    case Kind::Delete: return q.deleteQuery();
    case Kind::Update: return q.updateQuery();
    case Kind::Append: return q.appendQuery();
    case Kind::MakeTable: return q.makeTableQuery();
    case Kind::DataDefinition:
    case Kind::PassThrough: return q.typedText();
    case Kind::Union: return q.unionQuery();
  }
  return "";
}

std::string StoredQuerySql(Database& db, const std::string& name) {
  const CatalogEntry* entry = db.findObject(name);
  if (!entry || !entry->isQuery()) throw AccessError("Item not found in this collection.", 3265);
  return BuildQuerySql(ReadQueryRows(db, entry->id), entry->flags, entry->name);
}

}  // namespace accessdb
