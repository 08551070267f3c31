// The FROM list of a stored query. Each table row is a source; each join row
// combines the sources holding its two tables into one join, or adds its
// condition to the join that already holds both. Conditions on one join
// print newest first, the way Access lists them.
#include <memory>

#include "accessdb/name_compare.h"
#include "accessdb/query/query_sql.h"

namespace accessdb {
namespace {

struct Source {
  virtual ~Source() = default;
  virtual void print(std::string& out, bool top) const = 0;
  virtual bool holds(const std::string& table) const = 0;
};

struct TableSource final : Source {
  std::string key;   // alias, or name
  std::string text;
  void print(std::string& out, bool) const override { out += text; }
  bool holds(const std::string& table) const override { return SameAccessName(key, table); }
};

struct JoinSource final : Source {
  std::unique_ptr<Source> left, right;
  int type = 1;
  std::vector<std::string> conditions;  // in print order
  std::string query_name;

  void print(std::string& out, bool top) const override {
    const char* word = type == 1 ? " INNER JOIN " : type == 2 ? " LEFT JOIN " : type == 3 ? " RIGHT JOIN " : nullptr;
    if (!word) throw AccessError("Query '" + query_name + "' has a join of unknown type " + std::to_string(type) + ".");
    if (!top) out += '(';
    left->print(out, false);
    out += word;
    right->print(out, false);
    out += " ON ";
    if (conditions.size() > 1) out += '(';
    for (size_t i = 0; i < conditions.size(); ++i) {
      if (i) out += ") AND (";
      out += conditions[i];
    }
    if (conditions.size() > 1) out += ')';
    if (!top) out += ')';
  }
  bool holds(const std::string& table) const override { return left->holds(table) || right->holds(table); }
};

std::unique_ptr<TableSource> NamedTable(const std::string& name) {
  auto t = std::make_unique<TableSource>();
  t->key = name;
  t->text = QuoteIdentifier(name, true);
  return t;
}

}  // namespace

std::string QuoteIdentifier(const std::string& name, bool split_on_dots) {
  auto quote_part = [](const std::string& part) {
    bool bracketed = part.size() >= 2 && part.front() == '[' && part.back() == ']';
    bool plain = true;
    for (unsigned char c : part)
      if (!(std::isalnum(c) || c == '_' || c >= 0x80)) plain = false;
    return (plain || bracketed) ? part : "[" + part + "]";
  };
  if (!split_on_dots) return quote_part(name);
  std::string out;
  size_t start = 0;
  while (true) {
    size_t dot = name.find('.', start);
    out += quote_part(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    out += '.';
    start = dot + 1;
  }
  return out;
}

std::string BuildFromList(const std::vector<const QueryRow*>& tables, const std::vector<const QueryRow*>& joins,
                          const std::string& query_name) {
  std::vector<std::unique_ptr<Source>> sources;
  for (const QueryRow* row : tables) {
    auto t = std::make_unique<TableSource>();
    // A subquery or another database comes first: [SELECT ...].name
    if (row->expression) {
      const std::string& e = *row->expression;
      bool bracketed = e.size() >= 2 && e.front() == '[' && e.back() == ']';
      t->text += bracketed ? e : "[" + e + "]";
      t->text += '.';
    }
    if (row->name1) t->text += QuoteIdentifier(*row->name1, true);
    if (row->name2) t->text += " AS " + QuoteIdentifier(*row->name2, false);
    t->key = row->name2 ? *row->name2 : row->name1.value_or("");
    sources.push_back(std::move(t));
  }

  for (const QueryRow* join : joins) {
    std::string from = join->name1.value_or(""), to = join->name2.value_or("");
    int type = join->flag.value_or(0);
    std::string condition = join->expression.value_or("");
    std::unique_ptr<Source> left, right;
    Source* both = nullptr;
    for (auto it = sources.begin(); it != sources.end() && (!left || !right);) {
      Source* s = it->get();
      if (!left && s->holds(from)) {
        if (!right && s->holds(to)) {
          both = s;
          break;
        }
        left = std::move(*it);
        it = sources.erase(it);
      } else if (!right && s->holds(to)) {
        right = std::move(*it);
        it = sources.erase(it);
      } else {
        ++it;
      }
    }
    if (both) {
      auto* existing = dynamic_cast<JoinSource*>(both);
      if (!existing || existing->type != type)
        throw AccessError("Query '" + query_name + "' joins " + from + " and " + to + " in two different ways.");
      existing->conditions.insert(existing->conditions.begin(), condition);
      continue;
    }
    auto j = std::make_unique<JoinSource>();
    j->left = left ? std::move(left) : NamedTable(from);
    j->right = right ? std::move(right) : NamedTable(to);
    j->type = type;
    j->conditions.push_back(condition);
    j->query_name = query_name;
    sources.push_back(std::move(j));
  }

  std::string out;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (i) out += ", ";
    sources[i]->print(out, true);
  }
  return out;
}

}  // namespace accessdb
