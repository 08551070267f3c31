# T-SQL tokens: identifiers (bare, [bracketed], "quoted"), string literals
# ('...' and N'...'), numbers, binary literals, variables and operators. One
# compiled pattern does the work so that large INSERT batches lex quickly.
import re

IDENT = "ident"      # bare identifier or keyword
QIDENT = "qident"    # [bracketed] or "quoted" identifier
STRING = "string"
NSTRING = "nstring"
INT = "int"
DECIMAL = "decimal"
FLOAT = "float"
BINARY = "binary"
VAR = "var"          # @name or @@name
OP = "op"
EOF = "eof"

_PATTERN = re.compile(r"""
    (?P<ws>\s+|--[^\n]*|/\*.*?\*/)
  | (?P<nstring>[Nn]'(?:[^']|'')*')
  | (?P<string>'(?:[^']|'')*')
  | (?P<binary>0[xX][0-9A-Fa-f]*)
  | (?P<number>(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)
  | (?P<bracket>\[(?:[^\]]|\]\])*\])
  | (?P<quoted>"(?:[^"]|"")*")
  | (?P<var>@@?[A-Za-z0-9_@#$]+)
  | (?P<ident>[A-Za-z_#\u0080-\uffff][A-Za-z0-9_@#$\u0080-\uffff]*)
  | (?P<op><=|>=|<>|!=|!<|!>|::|[-+*/%=<>(),.;~&|^])
""", re.S | re.X)

# Words SQL Server reports as keywords in syntax errors ("near the keyword").
RESERVED = {
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "BEGIN", "BETWEEN", "BY", "CASE", "CHECK",
    "COLUMN", "COMMIT", "CONSTRAINT", "CONVERT", "CREATE", "CROSS", "DATABASE", "DEFAULT", "DELETE",
    "DESC", "DISTINCT", "DROP", "ELSE", "END", "EXEC", "EXECUTE", "EXISTS", "FOREIGN", "FROM", "FULL",
    "GROUP", "HAVING", "IDENTITY", "IF", "IN", "INDEX", "INNER", "INSERT", "INTO", "IS", "JOIN", "KEY",
    "LEFT", "LIKE", "NOT", "NULL", "ON", "OR", "ORDER", "OUTER", "PRIMARY", "PROC", "PROCEDURE",
    "REFERENCES", "RIGHT", "ROLLBACK", "SELECT", "SET", "TABLE", "THEN", "TOP", "TRAN", "TRANSACTION",
    "UNION", "UNIQUE", "UPDATE", "USE", "VALUES", "VIEW", "WHEN", "WHERE", "WITH", "CAST", "SAVE",
    "TRUNCATE", "PERCENT", "OPTION", "USER",
}


class Token:
    __slots__ = ("kind", "text", "value", "pos")

    def __init__(self, kind, text, value, pos):
        self.kind = kind
        self.text = text
        self.value = value
        self.pos = pos

    def __repr__(self):
        return "Token(%s,%r)" % (self.kind, self.text)

    @property
    def upper(self):
        return self.value.upper() if self.kind == IDENT else None

    def is_keyword(self):
        return self.kind == IDENT and self.value.upper() in RESERVED


class LexError(Exception):
    def __init__(self, text):
        super().__init__(text)
        self.text = text


def tokenize(sql, start=0):
    out = []
    append = out.append
    pos = start
    n = len(sql)
    match = _PATTERN.match
    while pos < n:
        m = match(sql, pos)
        if m is None:
            ch = sql[pos]
            if ch == "'" or ch == "[" or ch == '"':
                raise LexError("Unclosed quotation mark after the character string '%s'." % sql[pos + 1:])
            if sql.startswith("/*", pos):
                raise LexError("Missing end comment mark '*/'.")
            raise LexError("Incorrect syntax near '%s'." % ch)
        kind = m.lastgroup
        text = m.group(kind)
        start = pos
        pos = m.end()
        if kind == "ws":
            continue
        if kind == "ident":
            append(Token(IDENT, text, text, start))
        elif kind == "op":
            append(Token(OP, text, text, start))
        elif kind == "number":
            if "e" in text or "E" in text:
                append(Token(FLOAT, text, text, start))
            elif "." in text:
                append(Token(DECIMAL, text, text, start))
            else:
                append(Token(INT, text, text, start))
        elif kind == "string":
            append(Token(STRING, text, text[1:-1].replace("''", "'"), start))
        elif kind == "nstring":
            append(Token(NSTRING, text, text[2:-1].replace("''", "'"), start))
        elif kind == "bracket":
            append(Token(QIDENT, text, text[1:-1].replace("]]", "]"), start))
        elif kind == "quoted":
            append(Token(QIDENT, text, text[1:-1].replace('""', '"'), start))
        elif kind == "binary":
            append(Token(BINARY, text, text, start))
        elif kind == "var":
            append(Token(VAR, text, text, start))
    append(Token(EOF, "", "", n))
    return out
