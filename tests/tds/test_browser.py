# Unit tests of the SQL Server Browser stand-in: the answer to an instance
# request names the instance and its TCP port; unknown instances get none.
import socket
import unittest

from tdsserver import browser


class BrowserAnswers(unittest.TestCase):
    def test_instance_request_is_answered_case_insensitively(self):
        reply = browser.answer(b"\x04ferroinst\x00", "FERROINST", 51234)
        self.assertEqual(reply[0], 0x05)
        self.assertEqual(int.from_bytes(reply[1:3], "little"), len(reply) - 3)
        fields = reply[3:].decode("ascii").split(";")
        pairs = dict(zip(fields[0::2], fields[1::2]))
        self.assertEqual(pairs["InstanceName"], "FERROINST")
        self.assertEqual(pairs["tcp"], "51234")
        self.assertTrue(reply.endswith(b";;"))

    def test_unknown_instance_and_unknown_requests_are_not_answered(self):
        self.assertIsNone(browser.answer(b"\x04OTHER\x00", "FERROINST", 1))
        self.assertIsNone(browser.answer(b"\x0a", "FERROINST", 1))
        self.assertIsNone(browser.answer(b"", "FERROINST", 1))
        self.assertIsNotNone(browser.answer(b"\x03", "FERROINST", 1))

    def test_datagrams_on_a_free_port(self):
        b = browser.Browser("FERROINST", 0, lambda: 4321)
        b.start()
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.settimeout(5)
        try:
            s.sendto(b"\x04FERROINST\x00", ("127.0.0.1", b.port))
            data, _ = s.recvfrom(1024)
            self.assertIn(b"tcp;4321;;", data)
        finally:
            s.close()
            b.sock.close()


if __name__ == "__main__":
    unittest.main()
