# One reply message under construction: result sets, row counts, messages and
# environment changes appended as tokens in the order they happen. The last
# DONE-family token loses its "more" bit when the reply is finished.
import struct

from . import rowformat
from . import tokens
from .tokens import DONE_MORE, DONE_COUNT, DONE_ERROR, TOKEN_DONE, TOKEN_DONEINPROC, TOKEN_DONEPROC


class Reply:
    def __init__(self, version):
        self.version = version
        self.out = bytearray()
        self.last_done = None   # offset of the status field of the last DONE-family token
        self.in_proc = 0        # >0 while running inside a procedure
        self.error_pending = False

    def result(self, columns, rows, nocount=False, cmd=tokens.CMD_SELECT):
        # Built aside so that a value that cannot be encoded leaves no half
        # result set in the stream.
        part = bytearray()
        encoders = rowformat.colmetadata(part, columns, self.version)
        rowformat.rows(part, encoders, rows)
        self.out += part
        self.done(len(rows), cmd, count=True)

    def done(self, rows=0, cmd=tokens.CMD_OTHER, count=False):
        status = DONE_MORE | (DONE_COUNT if count else 0)
        if self.error_pending:
            status |= DONE_ERROR
            self.error_pending = False
        token = TOKEN_DONEINPROC if self.in_proc else TOKEN_DONE
        self.last_done = len(self.out) + 1
        tokens.done(self.out, self.version, status, rows, cmd, token)

    def done_proc(self, status_extra=0):
        status = DONE_MORE | status_extra
        if self.error_pending:
            status |= DONE_ERROR
            self.error_pending = False
        self.last_done = len(self.out) + 1
        tokens.done(self.out, self.version, status, 0, 0xE0, TOKEN_DONEPROC)

    def error(self, err):
        tokens.message(self.out, self.version, err.number, err.state, err.severity, err.text)
        if err.severity > 10:
            self.error_pending = True
        # messages SQL Server sends after this one ("The statement has been terminated.")
        for number, text, severity, state in getattr(err, "followups", None) or ():
            tokens.message(self.out, self.version, number, state, severity, text)
            if severity > 10:
                self.error_pending = True

    def info(self, number, text, state=1, severity=0):
        tokens.message(self.out, self.version, number, state, severity, text)

    def env_text(self, kind, new, old):
        tokens.env_change_text(self.out, kind, new, old)

    def env_bytes(self, kind, new, old):
        tokens.env_change_bytes(self.out, kind, new, old)

    def return_status(self, value):
        tokens.return_status(self.out, value)

    def return_value(self, ordinal, name, sqltype, value):
        col = rowformat.ResultColumn(name, sqltype, True, updatable=False)
        meta, enc = rowformat.column_codec(col, self.version)
        # RETURNVALUE: ordinal, name, status, user type, flags, TYPE_INFO, value
        body = bytearray(struct.pack("<H", ordinal))
        tokens.b_varchar(body, name)
        body.append(1)  # output parameter
        # meta is user type + flags + type info + column name; drop the trailing name
        name_len = 1 + 2 * len(name)
        body += meta[:len(meta) - name_len]
        enc(value, body)
        self.out.append(tokens.TOKEN_RETURNVALUE)
        self.out += body

    def finish(self, attention=False):
        if self.last_done is None or self.error_pending or attention:
            status = DONE_MORE
            if self.error_pending:
                status |= DONE_ERROR
            self.last_done = len(self.out) + 1
            tokens.done(self.out, self.version, status | (tokens.DONE_ATTN if attention else 0), 0, 0, TOKEN_DONE)
        pos = self.last_done
        status = struct.unpack_from("<H", self.out, pos)[0] & ~DONE_MORE
        struct.pack_into("<H", self.out, pos, status)
        return bytes(self.out)
