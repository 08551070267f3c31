// The parsed form of an Access select query: expressions, table sources and
// the select statement with its unions.
//
// Transfer engine, query translation: made by the parser, read by the T-SQL
// writer. Plain structs; a node owns its children.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ferrolink::accesssql {

struct Select;

struct Expr {
  enum class Kind {
    Number,    // text: as written (hex &H.. already turned into decimal)
    Text,      // text: the value
    Date,      // text: the literal between the # signs
    Boolean,   // number: 1 for True/Yes/On, 0 for False/No/Off
    Null,
    Name,      // parts: Orders.Total -> {"Orders", "Total"}; star: Orders.* or *
    Unary,     // op: "-", "+", "NOT"; args[0]
    Binary,    // op: + - * / \ MOD ^ & = <> < > <= >= AND OR XOR EQV IMP LIKE; args[0], args[1]
    Between,   // args: value, low, high; negated
    InList,    // args[0] the value, args[1..] the list; negated
    InSelect,  // args[0] the value; query; negated
    IsNull,    // args[0]; negated
    Exists,    // query; negated
    Subquery,  // query: a scalar subquery
    Call,      // name: the function as written; args; star: Count(*); distinct
  };
  Kind kind = Kind::Null;
  std::string text;
  std::string op;
  std::string name;
  int number = 0;
  std::vector<std::string> parts;
  bool star = false;
  bool negated = false;
  std::vector<std::unique_ptr<Expr>> args;
  std::shared_ptr<Select> query;
};
using ExprPtr = std::unique_ptr<Expr>;

struct TableSource {
  enum class Kind { Table, Subquery, Join };
  Kind kind = Kind::Table;
  std::vector<std::string> name;  // Table: its name parts
  std::string alias;              // Table, Subquery
  std::shared_ptr<Select> query;  // Subquery
  std::string join;               // Join: "INNER", "LEFT", "RIGHT"
  std::unique_ptr<TableSource> left, right;
  ExprPtr on;
};

struct SelectItem {
  ExprPtr expr;
  std::string alias;
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

struct Select {
  bool distinct = false;
  bool distinctrow = false;
  std::string top;  // the number after TOP, empty when none
  bool top_percent = false;
  std::vector<SelectItem> items;
  std::vector<TableSource> from;  // comma-separated sources
  ExprPtr where;
  std::vector<ExprPtr> group_by;
  ExprPtr having;
  // UNION [ALL] parts, in order; `union_all[i]` belongs to `unions[i]`.
  std::vector<std::shared_ptr<Select>> unions;
  std::vector<bool> union_all;
  std::vector<OrderItem> order_by;  // of the whole statement (after the unions)
};

}  // namespace ferrolink::accesssql
