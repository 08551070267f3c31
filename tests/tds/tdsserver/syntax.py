# Syntax tree of the T-SQL this server understands. Plain data holders built by
# parser.py and read by the executor; no behaviour here.


class Node:
    def __init__(self, **fields):
        self.__dict__.update(fields)

    def __repr__(self):
        return "%s(%s)" % (type(self).__name__, ", ".join("%s=%r" % kv for kv in self.__dict__.items()))


class ObjectName(Node):
    """database.schema.name; missing parts are None. text: the name as written."""


# expressions
class Literal(Node): pass          # value
class ColumnRef(Node): pass        # parts (list of names), text
class Variable(Node): pass         # name ('@x' or '@@x')
class Unary(Node): pass            # op, operand
class Binary(Node): pass           # op, left, right
class Compare(Node): pass          # op, left, right
class Logical(Node): pass          # op ('AND'/'OR'), left, right
class Not(Node): pass              # operand
class IsNull(Node): pass           # operand, negated
class Like(Node): pass             # operand, pattern, negated
class InList(Node): pass           # operand, items, negated
class Between(Node): pass          # operand, low, high, negated
class Call(Node): pass             # name, args, star, distinct
class Cast(Node): pass             # operand, type (SqlType), style
class Case(Node): pass             # operand, whens [(cond, value)], default
class Star(Node): pass             # qualifier (or None)
class Subquery(Node): pass         # select
class Exists(Node): pass           # select


# statements
class Select(Node): pass           # distinct, top, items [(expr, alias)], source, where, group_by, having, order_by [(expr, desc)], text
class Union(Select): pass         # members [Select], all_flags [bool] (before members 1..), order_by, text; top None
class TableSource(Node): pass      # name (ObjectName), alias
class Join(Node): pass             # kind, left, right, condition
class Insert(Node): pass           # table, columns, rows (list of expr lists) | select | default_values
class InsertBulk(Node): pass       # table, columns [ColumnDef], hints (set of upper-case words)
class Update(Node): pass           # table, assignments [(colname, expr)], where
class Delete(Node): pass           # table, where
class CreateTable(Node): pass      # name, columns [ColumnDef], constraints [KeyDef | ForeignKeyDef]
class ColumnDef(Node): pass        # name, type, nullable, identity, default (expr), default_name, default_text, constraints
class KeyDef(Node): pass           # kind ("PK"/"UQ"), name, columns [(name, descending)], clustered (True/False/None)
class ForeignKeyDef(Node): pass    # name, columns, ref (ObjectName), ref_columns or None, on_delete, on_update
class CheckDef(Node): pass         # name, expr, text, column (a column's own CHECK) or None
class DefaultDef(Node): pass       # name, expr, text, column: ALTER TABLE ... ADD DEFAULT ... FOR column
class CreateIndex(Node): pass      # name, table, unique, clustered, keys [(name, desc)], included, where, where_text
class DropIndex(Node): pass        # items [(index name, table ObjectName)], if_exists
class AlterColumn(Node): pass      # table, column, type, nullable
class AlterAddConstraint(Node): pass   # table, constraints, check (False: WITH NOCHECK)
class AlterCheckConstraint(Node): pass  # table, names (None: ALL), enable, check (WITH CHECK: existing rows too)
class AlterDropConstraint(Node): pass  # table, names, if_exists
class SetIdentityInsert(Node): pass    # table, on
class CheckIdent(Node): pass       # table (expr), mode (None/RESEED/NORESEED), value, quiet
class DefaultValue(Node): pass     # DEFAULT in an INSERT's VALUES
class CreateView(Node): pass       # name, columns, select, body_text
class CreateDatabase(Node): pass   # name
class CreateSchema(Node): pass     # name
class Drop(Node): pass             # kind ('TABLE','VIEW','DATABASE','SCHEMA'), names, if_exists
class AlterDropColumn(Node): pass  # table, columns, if_exists
class AlterAddColumn(Node): pass   # table, columns [ColumnDef], constraints, check
class Truncate(Node): pass         # table
class TransferObject(Node): pass   # schema (target), name (ObjectName)
class ExecText(Node): pass         # expr: EXEC ('text')
class Exec(Node): pass             # proc (ObjectName), args [(name or None, expr, output)]
class Use(Node): pass              # database
class SetOption(Node): pass        # option, value (text)
class BeginTran(Node): pass        # name
class CommitTran(Node): pass
class RollbackTran(Node): pass
class SaveTran(Node): pass
class Declare(Node): pass          # variables [(name, type, expr)]
class SetVariable(Node): pass      # name, expr
class SelectAssign(Node): pass     # assignments [(name, expr)], select
class If(Node): pass               # condition, then, otherwise
class Block(Node): pass            # statements
class Print(Node): pass            # expr
class Empty(Node): pass
class Return(Node): pass
class While(Node): pass           # condition, body
class Break(Node): pass
class Continue(Node): pass
