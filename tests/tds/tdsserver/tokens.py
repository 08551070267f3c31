# Response tokens: the building blocks of every server reply (LOGINACK,
# ENVCHANGE, ERROR/INFO, DONE family, RETURNSTATUS, RETURNVALUE). Column
# metadata and rows live in rowformat.py. All writers append to a bytearray.
import struct

TDS71 = 0x71000001
TDS72 = 0x72090002
TDS73 = 0x730B0003
TDS74 = 0x74000004

TOKEN_COLMETADATA = 0x81
TOKEN_ERROR = 0xAA
TOKEN_INFO = 0xAB
TOKEN_RETURNVALUE = 0xAC
TOKEN_LOGINACK = 0xAD
TOKEN_ROW = 0xD1
TOKEN_ENVCHANGE = 0xE3
TOKEN_RETURNSTATUS = 0x79
TOKEN_DONE = 0xFD
TOKEN_DONEPROC = 0xFE
TOKEN_DONEINPROC = 0xFF

DONE_FINAL = 0x00
DONE_MORE = 0x01
DONE_ERROR = 0x02
DONE_INXACT = 0x04
DONE_COUNT = 0x10
DONE_ATTN = 0x20
DONE_SRVERROR = 0x100

ENV_DATABASE = 1
ENV_LANGUAGE = 2
ENV_CHARSET = 3
ENV_PACKETSIZE = 4
ENV_COLLATION = 7
ENV_BEGIN_TRAN = 8
ENV_COMMIT_TRAN = 9
ENV_ROLLBACK_TRAN = 10
ENV_TRAN_ENDED = 17
ENV_RESET_ACK = 18

# SQL_Latin1_General_CP1_CI_AS: LCID 0x0409, flags ignore-case/kana/width, sort id 52.
COLLATION = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])

SERVER_NAME = "FERROLINKTEST"
CMD_SELECT = 0xC1
CMD_INSERT = 0xC3
CMD_DELETE = 0xC4
CMD_UPDATE = 0xC5
CMD_OTHER = 0x00


def b_varchar(out, text):
    data = text.encode("utf-16-le")
    out.append(len(data) // 2)
    out += data


def us_varchar(out, text):
    data = text.encode("utf-16-le")
    out += struct.pack("<H", len(data) // 2)
    out += data


def b_varbyte(out, data):
    out.append(len(data))
    out += data


def env_change_text(out, kind, new, old):
    body = bytearray([kind])
    b_varchar(body, new)
    b_varchar(body, old)
    out.append(TOKEN_ENVCHANGE)
    out += struct.pack("<H", len(body))
    out += body


def env_change_bytes(out, kind, new, old):
    body = bytearray([kind])
    b_varbyte(body, new)
    b_varbyte(body, old)
    out.append(TOKEN_ENVCHANGE)
    out += struct.pack("<H", len(body))
    out += body


def message(out, version, number, state, severity, text, proc="", line=1):
    body = bytearray(struct.pack("<iBB", number, state, severity))
    us_varchar(body, text)
    b_varchar(body, SERVER_NAME)
    b_varchar(body, proc)
    if version >= TDS72:
        body += struct.pack("<i", line)
    else:
        body += struct.pack("<H", line)
    out.append(TOKEN_ERROR if severity > 10 else TOKEN_INFO)
    out += struct.pack("<H", len(body))
    out += body


def login_ack(out, version):
    body = bytearray([1])
    body += struct.pack(">I", version)
    b_varchar(body, "Microsoft SQL Server")
    body += bytes([16, 0, 0x10, 0x7A])  # 16.0.4218
    out.append(TOKEN_LOGINACK)
    out += struct.pack("<H", len(body))
    out += body


def done(out, version, status, count=0, cmd=CMD_OTHER, token=TOKEN_DONE):
    out.append(token)
    if version >= TDS72:
        out += struct.pack("<HHQ", status, cmd, count)
    else:
        out += struct.pack("<HHI", status, cmd, count & 0xFFFFFFFF)


def return_status(out, value):
    out.append(TOKEN_RETURNSTATUS)
    out += struct.pack("<i", value)
