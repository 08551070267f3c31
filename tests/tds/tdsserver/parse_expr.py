# The token cursor shared by the parsers, and the expression grammar of T-SQL
# (precedence: OR < AND < NOT < comparison/IS/LIKE/IN/BETWEEN < + - < * / %
# < unary), plus names and type names.
import decimal

from . import syntax as ast
from . import errors
from . import lexer
from . import sqltypes
from .lexer import IDENT, QIDENT, OP, EOF


_PREDICATES = (ast.Compare, ast.Logical, ast.Not, ast.IsNull, ast.Like, ast.InList, ast.Between, ast.Exists)


class Cursor:
    def __init__(self, tokens, sql):
        self.tokens = tokens
        self.i = 0
        self.sql = sql

    @property
    def tok(self):
        return self.tokens[self.i]

    def peek(self, k=1):
        j = min(self.i + k, len(self.tokens) - 1)
        return self.tokens[j]

    def next(self):
        t = self.tokens[self.i]
        if t.kind != EOF:
            self.i += 1
        return t

    def error(self, tok=None):
        tok = tok or self.tok
        if tok.kind == EOF:
            # SQL Server names the last token when the text ends too early.
            prev = self.tokens[self.i - 1] if self.i > 0 else tok
            return errors.syntax_near(prev.text, prev.is_keyword())
        return errors.syntax_near(tok.text, tok.is_keyword())

    def is_word(self, *words):
        t = self.tok
        return t.kind == IDENT and t.value.upper() in words

    def accept_word(self, *words):
        if self.is_word(*words):
            return self.next().value.upper()
        return None

    def expect_word(self, *words):
        w = self.accept_word(*words)
        if w is None:
            raise self.error()
        return w

    def is_op(self, *ops):
        t = self.tok
        return t.kind == OP and t.value in ops

    def accept_op(self, *ops):
        if self.is_op(*ops):
            return self.next().value
        return None

    def expect_op(self, *ops):
        v = self.accept_op(*ops)
        if v is None:
            raise self.error()
        return v

    # --- names -------------------------------------------------------------
    def identifier(self, allow_keywords=False):
        t = self.tok
        if t.kind == QIDENT or (t.kind == IDENT and (allow_keywords or not t.is_keyword())):
            self.next()
            return t.value
        raise self.error()

    def object_name(self):
        start = self.tok.pos
        parts = [self.identifier()]
        while self.is_op(".") and self.peek().kind in (IDENT, QIDENT, OP):
            self.next()
            if self.is_op("."):
                parts.append(None)  # db..name
                continue
            parts.append(self.identifier(allow_keywords=True))
        end = self.tokens[self.i - 1]
        text = self.sql[start:end.pos + len(end.text)]
        while len(parts) < 3:
            parts.insert(0, None)
        if len(parts) > 3:
            parts = parts[-3:]
        plain = ".".join(p for p in parts if p is not None)
        return ast.ObjectName(database=parts[0], schema=parts[1], name=parts[2], text=text, plain=plain)

    def type_name(self, ordinal=1, cast=False):
        """cast: in CAST and CONVERT a character or binary type without a
        length is 30 long (elsewhere 1)."""
        name = self.identifier(allow_keywords=True)
        lowered = name.lower()
        if lowered in ("double",) and self.accept_word("PRECISION"):
            name = "float"
        elif lowered in ("national", "char", "character", "binary") and self.is_word("VARYING", "CHAR", "CHARACTER", "TEXT"):
            name = name + " " + self.next().value.lower()
            if self.is_word("VARYING"):
                name = name + " " + self.next().value.lower()
        args = []
        if self.accept_op("("):
            while True:
                t = self.next()
                if t.kind == lexer.INT or (t.kind == IDENT and t.value.lower() == "max"):
                    args.append(t.value)
                else:
                    raise self.error(t)
                if self.accept_op(")"):
                    break
                self.expect_op(",")
        t = sqltypes.resolve(name, args, ordinal)
        if cast and not args and t.name in ("char", "varchar", "nchar", "nvarchar", "binary", "varbinary"):
            t = sqltypes.SqlType(t.name, 30)
        return t

    # --- expressions -------------------------------------------------------
    def expression(self):
        return self._or()

    def condition(self):
        """A search condition (WHERE, HAVING, ON, WHEN, IIF, IF): SQL Server
        takes no value in its place, not even a bit column (4145)."""
        return self._boolean(self._or())

    def _boolean(self, node):
        if type(node) in _PREDICATES:
            return node
        tok = self.tok
        if tok.kind == EOF and self.i > 0:
            tok = self.tokens[self.i - 1]
        raise errors.SqlError(4145, "An expression of non-boolean type specified in a context where a condition "
                                    "is expected, near '%s'." % tok.text, 15, 1, True)

    def _or(self):
        left = self._and()
        while self.is_word("OR"):
            self._boolean(left)
            self.next()
            left = ast.Logical(op="OR", left=left, right=self._boolean(self._and()))
        return left

    def _and(self):
        left = self._not()
        while self.is_word("AND"):
            self._boolean(left)
            self.next()
            left = ast.Logical(op="AND", left=left, right=self._boolean(self._not()))
        return left

    def _not(self):
        if self.accept_word("NOT"):
            return ast.Not(operand=self._boolean(self._not()))
        if self.is_word("EXISTS"):
            self.next()
            self.expect_op("(")
            sel = self.subselect()
            self.expect_op(")")
            return ast.Exists(select=sel)
        return self._predicate()

    def _predicate(self):
        left = self._additive()
        if self.is_op("=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"):
            op = self.next().value
            op = {"!=": "<>", "!<": ">=", "!>": "<="}.get(op, op)
            return ast.Compare(op=op, left=left, right=self._additive())
        if self.accept_word("IS"):
            negated = bool(self.accept_word("NOT"))
            self.expect_word("NULL")
            return ast.IsNull(operand=left, negated=negated)
        negated = False
        if self.is_word("NOT") and self.peek().kind == IDENT and self.peek().value.upper() in ("LIKE", "IN", "BETWEEN"):
            self.next()
            negated = True
        if self.accept_word("LIKE"):
            pattern = self._additive()
            escape = self._additive() if self.accept_word("ESCAPE") else None
            return ast.Like(operand=left, pattern=pattern, negated=negated, escape=escape)
        if self.accept_word("IN"):
            self.expect_op("(")
            if self.is_word("SELECT"):
                items = ast.Subquery(select=self.subselect())
            else:
                items = [self.expression()]
                while self.accept_op(","):
                    items.append(self.expression())
            self.expect_op(")")
            return ast.InList(operand=left, items=items, negated=negated)
        if self.accept_word("BETWEEN"):
            low = self._additive()
            self.expect_word("AND")
            high = self._additive()
            return ast.Between(operand=left, low=low, high=high, negated=negated)
        if negated:
            raise self.error()
        return left

    def _additive(self):
        left = self._multiplicative()
        while self.is_op("+", "-", "&", "|", "^"):
            op = self.next().value
            left = ast.Binary(op=op, left=left, right=self._multiplicative())
        return left

    def _multiplicative(self):
        left = self._unary()
        while self.is_op("*", "/", "%"):
            op = self.next().value
            left = ast.Binary(op=op, left=left, right=self._unary())
        return left

    def _unary(self):
        if self.is_op("-", "+", "~"):
            op = self.next().value
            operand = self._unary()
            if op == "-" and isinstance(operand, ast.Literal) and isinstance(operand.value, (int, decimal.Decimal, float)):
                return ast.Literal(value=-operand.value)
            if op == "+":
                return operand
            return ast.Unary(op=op, operand=operand)
        return self._primary()

    def _primary(self):
        t = self.tok
        k = t.kind
        if k == lexer.INT:
            self.next()
            v = int(t.value)
            if v >= 2**31:
                return ast.Literal(value=decimal.Decimal(v))
            return ast.Literal(value=v)
        if k == lexer.DECIMAL:
            self.next()
            return ast.Literal(value=decimal.Decimal(t.value))
        if k == lexer.FLOAT:
            self.next()
            return ast.Literal(value=float(t.value))
        if k == lexer.STRING:
            self.next()
            return ast.Literal(value=t.value)
        if k == lexer.NSTRING:
            self.next()
            return ast.Literal(value=sqltypes.NStr(t.value))
        if k == lexer.BINARY:
            self.next()
            hexdigits = t.value[2:]
            if len(hexdigits) % 2:
                hexdigits = "0" + hexdigits
            return ast.Literal(value=bytes.fromhex(hexdigits))
        if k == lexer.VAR:
            self.next()
            return ast.Variable(name=t.value)
        if k == OP and t.value == "(":
            self.next()
            if self.is_word("SELECT"):
                sel = self.subselect()
                self.expect_op(")")
                return ast.Subquery(select=sel)
            e = self.expression()
            self.expect_op(")")
            return e
        if k == IDENT:
            u = t.value.upper()
            if u == "CURRENT_TIMESTAMP" and not (self.peek().kind == OP and self.peek().value == "("):
                self.next()
                return ast.Call(name=u, raw=t.value, args=[], star=False, distinct=False)
            if u == "NULL":
                self.next()
                return ast.Literal(value=None)
            if u == "CASE":
                return self._case()
            if u in ("CAST", "TRY_CAST") and self.peek().kind == OP and self.peek().value == "(":
                self.next()
                self.next()
                operand = self.expression()
                self.expect_word("AS")
                typ = self.type_name(cast=True)
                self.expect_op(")")
                return ast.Cast(operand=operand, type=typ, style=None, lenient=u == "TRY_CAST")
            if u in ("CONVERT", "TRY_CONVERT") and self.peek().kind == OP and self.peek().value == "(":
                self.next()
                self.next()
                typ = self.type_name(cast=True)
                self.expect_op(",")
                operand = self.expression()
                style = None
                if self.accept_op(","):
                    style = self.expression()
                self.expect_op(")")
                return ast.Cast(operand=operand, type=typ, style=style, lenient=u == "TRY_CONVERT")
        if k in (IDENT, QIDENT):
            if k == IDENT and t.is_keyword() and t.value.upper() not in ("LEFT", "RIGHT", "USER"):
                raise self.error()
            nxt = self.peek()
            if k == IDENT and nxt.kind == OP and nxt.value == "(":
                return self._call()
            return self._column_ref()
        if k == OP and t.value == "*":
            self.next()
            return ast.Star(qualifier=None)
        raise self.error()

    def _column_ref(self):
        start = self.tok.pos
        parts = [self.identifier(allow_keywords=True)]
        while self.is_op("."):
            self.next()
            if self.is_op("*"):
                self.next()
                return ast.Star(qualifier=parts)
            parts.append(self.identifier(allow_keywords=True))
        end = self.tokens[self.i - 1]
        return ast.ColumnRef(parts=parts, text=self.sql[start:end.pos + len(end.text)])

    def _call(self):
        name = self.next().value
        self.expect_op("(")
        args = []
        star = False
        distinct = False
        if self.accept_op(")"):
            return ast.Call(name=name.upper(), raw=name, args=args, star=False, distinct=False)
        if self.is_op("*"):
            self.next()
            star = True
        else:
            if self.accept_word("DISTINCT"):
                distinct = True
            else:
                self.accept_word("ALL")
            args.append(self.condition() if name.upper() == "IIF" else self.expression())
            while self.accept_op(","):
                args.append(self.expression())
        self.expect_op(")")
        return ast.Call(name=name.upper(), raw=name, args=args, star=star, distinct=distinct)

    def _case(self):
        self.next()
        operand = None
        if not self.is_word("WHEN"):
            operand = self.expression()
        whens = []
        while self.accept_word("WHEN"):
            cond = self.expression() if operand is not None else self.condition()
            self.expect_word("THEN")
            whens.append((cond, self.expression()))
        if not whens:
            raise self.error()
        default = None
        if self.accept_word("ELSE"):
            default = self.expression()
        self.expect_word("END")
        return ast.Case(operand=operand, whens=whens, default=default)

    def subselect(self):
        raise NotImplementedError  # provided by the statement parser
