# The SQL Server Browser stand-in: answers the UDP requests a client sends to
# find a named instance's TCP port (SQL Server Resolution Protocol). FreeTDS
# sends CLNT_UCAST_INST (0x04, the instance name, a NUL) to port 1434 when a
# server is given as host\instance without a port; broadcasts (0x02, 0x03)
# ask for every instance. The answer is SVR_RESP: 0x05, the length of the
# text (16 bits, little-endian) and "ServerName;...;InstanceName;...;tcp;PORT;;".
# An unknown instance gets no answer, as from the real browser.
import socket
import struct
import threading

CLNT_BCAST_EX = 0x02
CLNT_UCAST_EX = 0x03
CLNT_UCAST_INST = 0x04
SVR_RESP = 0x05


def response(instance, tcp_port, server_name="FERROLINK"):
    text = "ServerName;%s;InstanceName;%s;IsClustered;No;Version;11.0.2100.60;tcp;%d;;" % (
        server_name, instance, tcp_port)
    data = text.encode("ascii")
    return bytes([SVR_RESP]) + struct.pack("<H", len(data)) + data


def answer(request, instance, tcp_port):
    """The reply to one datagram, or None when the browser stays silent."""
    if not request:
        return None
    kind = request[0]
    if kind in (CLNT_BCAST_EX, CLNT_UCAST_EX):
        return response(instance, tcp_port)
    if kind == CLNT_UCAST_INST:
        asked = request[1:].split(b"\0", 1)[0].decode("ascii", errors="replace")
        if asked.upper() == instance.upper():
            return response(instance, tcp_port)
    return None


class Browser:
    """Binds the UDP port at once (so a busy port fails the server's start)
    and answers from a daemon thread."""

    def __init__(self, instance, port, tcp_port_fn):
        self.instance = instance
        self.tcp_port_fn = tcp_port_fn
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.port = self.sock.getsockname()[1]

    def start(self):
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                request, peer = self.sock.recvfrom(1024)
            except OSError:
                return
            reply = answer(request, self.instance, self.tcp_port_fn())
            if reply is not None:
                try:
                    self.sock.sendto(reply, peer)
                except OSError:
                    pass
