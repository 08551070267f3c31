# Encrypted connections as SQL Server makes them: the PRELOGIN answer's
# encryption choice, the TLS handshake carried inside PRELOGIN packets, and
# then either the whole connection over TLS or only the LOGIN7 packet (a
# client that asked for no encryption). The certificate is self-signed,
# made with the openssl command the first time a data folder serves TLS.
import os
import ssl
import subprocess

from . import framing
from . import login


def make_certificate(folder):
    """(certificate file, key file) in folder/tls, made once and kept."""
    tls_dir = os.path.join(folder, "tls")
    cert = os.path.join(tls_dir, "cert.pem")
    key = os.path.join(tls_dir, "key.pem")
    if os.path.exists(cert) and os.path.exists(key):
        return cert, key
    os.makedirs(tls_dir, exist_ok=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "3650", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, capture_output=True, timeout=60)
    return cert, key


class TlsSetup:
    """The server's side of encryption: 'offer' answers each client's wish,
    'require' demands encryption of every connection."""

    def __init__(self, mode, cert, key):
        self.mode = mode
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        # TLS 1.2, as SQL Server speaks it under TDS 7: its handshake ends
        # with the server's Finished, which the client waits for (a TLS 1.3
        # client sends its Finished last, and FreeTDS leaves that unsent in
        # its packet buffer). No session tickets either: nothing may follow
        # the handshake inside PRELOGIN packets.
        self.context.maximum_version = ssl.TLSVersion.TLSv1_2
        self.context.num_tickets = 0

    def answer(self, client_options):
        """The PRELOGIN encryption byte for a client's request, or None to
        drop a client that cannot encrypt when encryption is required."""
        value = client_options.get(login.PL_ENCRYPTION, b"\x02")
        wish = value[0] if value else login.ENCRYPT_NOT_SUP
        if wish == login.ENCRYPT_NOT_SUP:
            return None if self.mode == "require" else login.ENCRYPT_NOT_SUP
        if wish == login.ENCRYPT_OFF:
            return login.ENCRYPT_REQ if self.mode == "require" else login.ENCRYPT_OFF
        return login.ENCRYPT_ON

    def handshake(self, sock):
        """Runs the TLS handshake wrapped in PRELOGIN packets; returns the
        encrypted channel."""
        incoming = ssl.MemoryBIO()
        outgoing = ssl.MemoryBIO()
        tls = self.context.wrap_bio(incoming, outgoing, server_side=True)
        while True:
            try:
                tls.do_handshake()
                done = True
            except ssl.SSLWantReadError:
                done = False
            out = outgoing.read()
            if out:
                framing.write_message(sock, framing.PT_PRELOGIN, out, 4096)
            if done:
                return TlsChannel(sock, tls, incoming, outgoing)
            msg = framing.read_message(sock)
            incoming.write(msg.payload)


class TlsChannel:
    """A socket look-alike (recv, sendall, close) over TLS records."""

    def __init__(self, sock, tls, incoming, outgoing):
        self.sock = sock
        self.tls = tls
        self.incoming = incoming
        self.outgoing = outgoing

    def recv(self, n):
        while True:
            try:
                return self.tls.read(n)
            except ssl.SSLWantReadError:
                data = self.sock.recv(65536)
                if not data:
                    return b""
                self.incoming.write(data)
            except (ssl.SSLZeroReturnError, ssl.SSLEOFError):
                return b""

    def sendall(self, data):
        self.tls.write(data)
        self.sock.sendall(self.outgoing.read())

    def close(self):
        self.sock.close()

    def settimeout(self, t):
        self.sock.settimeout(t)
