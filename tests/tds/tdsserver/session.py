# One client connection: the PRELOGIN and LOGIN7 handshake with SQL
# authentication, then the request loop (SQL batches, RPC calls, transaction
# manager requests, attention). Each request is one round trip; requests from
# all connections run one at a time under the server lock.
import decimal
import struct

from . import errors
from . import framing
from . import login
from . import procedures
from . import rpc
from . import tokens
from .executor import Session
from .framing import ConnectionClosed
from .reply import Reply
from .sqltypes import EXACT

SUPPORTED = (tokens.TDS71, tokens.TDS72, 0x730A0003, tokens.TDS73, tokens.TDS74)


class Connection:
    def __init__(self, server, sock, spid):
        self.server = server
        self.sock = sock
        self.spid = spid
        self.version = tokens.TDS74
        self.packet_size = 4096
        self.session = None

    def send(self, payload, ptype=framing.PT_REPLY):
        framing.write_message(self.sock, ptype, payload, self.packet_size, self.spid)

    def run(self):
        try:
            if not self.handshake():
                return
            while True:
                msg = framing.read_message(self.sock)
                self.handle(msg)
        except (ConnectionClosed, ConnectionResetError, BrokenPipeError, OSError):
            pass
        finally:
            self.close()

    def close(self):
        with self.server.lock:
            s = self.session
            if s is not None and s.transaction is not None:
                s.transaction.rollback()
                s.transaction = None
            if s in self.server.sessions:
                self.server.sessions.remove(s)
        try:
            self.sock.close()
        except OSError:
            pass

    # --- handshake -----------------------------------------------------------
    def handshake(self):
        msg = framing.read_message(self.sock)
        if msg.type == framing.PT_PRELOGIN:
            options = login.parse_prelogin(msg.payload)
            tls = self.server.tls
            encryption = login.ENCRYPT_NOT_SUP if tls is None else tls.answer(options)
            if encryption is None:
                return False  # encryption required, and the client cannot encrypt
            self.send(login.prelogin_reply(options, encryption))
            if encryption == login.ENCRYPT_NOT_SUP:
                msg = framing.read_message(self.sock)
            else:
                plain = self.sock
                self.sock = tls.handshake(plain)
                msg = framing.read_message(self.sock)
                if encryption == login.ENCRYPT_OFF:
                    self.sock = plain  # only the login was to be encrypted
        if msg.type != framing.PT_LOGIN7:
            return False
        rec = login.parse_login7(msg.payload)
        version = rec.tds_version
        if version >= tokens.TDS74 or version not in SUPPORTED:
            version = tokens.TDS74 if version > tokens.TDS74 else version
        if version < tokens.TDS71:
            version = tokens.TDS71
        self.version = version
        if rec.packet_size:
            self.packet_size = max(512, min(rec.packet_size, 32767))
        self.server.count_round_trip()
        reply = Reply(self.version)
        with self.server.lock:
            ok = self.check_login(rec, reply)
        if not ok:
            reply.error_pending = True
            self.send(reply.finish())
            return False
        self.send(reply.finish())
        return True

    def check_login(self, rec, reply):
        cfg = self.server.config
        failed = errors.SqlError(18456, "Login failed for user '%s'." % rec.user, 14, 1)
        if cfg.user is not None and (rec.user != cfg.user or rec.password != cfg.password):
            reply.error(failed)
            return False
        db_name = rec.database or "master"
        db = self.server.catalog.database(db_name)
        if db is None:
            reply.error(errors.SqlError(4060, 'Cannot open database "%s" requested by the login. The login failed.' % db_name, 11, 1))
            reply.error(failed)
            return False
        self.session = Session(self.server.catalog, db, rec.user, self.spid, self.server.storage)
        self.server.sessions.append(self.session)
        reply.env_text(tokens.ENV_DATABASE, db.name, "master")
        reply.info(5701, "Changed database context to '%s'." % db.name, 2, 0)
        reply.env_bytes(tokens.ENV_COLLATION, tokens.COLLATION, b"")
        reply.env_text(tokens.ENV_LANGUAGE, "us_english", "")
        reply.info(5703, "Changed language setting to us_english.", 1, 0)
        tokens.login_ack(reply.out, self.version)
        reply.env_text(tokens.ENV_PACKETSIZE, str(self.packet_size), str(self.packet_size))
        reply.done(0)
        return True

    # --- requests ------------------------------------------------------------
    def handle(self, msg):
        self.server.count_round_trip()
        if msg.type == framing.PT_ATTENTION:
            reply = Reply(self.version)
            tokens.done(reply.out, self.version, tokens.DONE_ATTN, 0)
            self.send(bytes(reply.out))
            return
        reply = Reply(self.version)
        # Numerics of up to 38 digits are decoded, computed and encoded exactly.
        with self.server.lock, decimal.localcontext(EXACT):
            try:
                if msg.type == framing.PT_SQL_BATCH:
                    text = rpc.batch_text(msg.payload, self.version)
                    self.server.log(text)
                    self.session.execute_batch(text, reply)
                elif msg.type == framing.PT_RPC:
                    self.run_rpc(msg.payload, reply)
                elif msg.type == framing.PT_BULK:
                    from . import bulkcopy
                    rows = bulkcopy.load(self.session, msg.payload, self.version, reply)
                    self.server.log("BULK LOAD %d rows" % rows)
                elif msg.type == framing.PT_TRANSACTION:
                    self.run_transaction_request(msg.payload, reply)
                else:
                    reply.error(errors.SqlError(4014, "A fatal error occurred while reading the input stream from the network. The session will be terminated (input error: 0, output error: 0).", 20, 1))
            except errors.SqlError as e:
                reply.error(e)
            except Exception as e:  # a server fault must not hang the client
                import traceback
                traceback.print_exc()
                reply.in_proc = 0
                reply.error(errors.SqlError(50000, "Test server fault: %s: %s" % (type(e).__name__, e), 16, 1))
            payload = reply.finish()
        self.send(payload)

    def run_rpc(self, payload, reply):
        calls = rpc.parse_rpc(payload, self.version)
        for call in calls:
            self.server.log(call.describe())
            try:
                procedures.run(self.session, call.proc, call.params, reply)
            except errors.SqlError as e:
                reply.error(e)
                reply.done_proc()

    def run_transaction_request(self, payload, reply):
        kind, r = rpc.parse_transaction_request(payload, self.version)
        s = self.session
        if kind == rpc.TM_BEGIN:
            self.server.log("TM BEGIN TRANSACTION")
            if s.trancount == 0:
                s.begin(reply)
            else:
                s.trancount += 1
        elif kind == rpc.TM_COMMIT:
            self.server.log("TM COMMIT TRANSACTION")
            begin_new = self._begin_flag(r)
            s.commit(reply)
            while s.trancount:
                s.commit(reply)
            if begin_new:
                s.begin(reply)
        elif kind == rpc.TM_ROLLBACK:
            self.server.log("TM ROLLBACK TRANSACTION")
            begin_new = self._begin_flag(r)
            s.rollback(reply)
            if begin_new:
                s.begin(reply)
        elif kind == rpc.TM_SAVE:
            self.server.log("TM SAVE TRANSACTION")
        else:
            # distributed transactions (DTC enlistment and the like)
            self.server.log("TM request %d" % kind)
            reply.error(errors.SqlError(8501, "MSDTC on server '%s' is unavailable." % tokens.SERVER_NAME, 16, 3))
        reply.done(0)

    @staticmethod
    def _begin_flag(r):
        try:
            r.b_varchar()      # transaction name
            flags = r.u8()
            return bool(flags & 1)
        except (IndexError, ValueError, struct.error):
            return False
