# Unit tests of exact numerics: numeric/decimal values of up to 38 digits
# (more than Python's default decimal context keeps) through conversion,
# arithmetic, storage, the wire encoders and the RPC decoder; and money's
# two's-complement range.
import decimal
import unittest

from test_statements import Base
from tdsserver import rowformat, rpc
from tdsserver.sqltypes import SqlType

D = decimal.Decimal
# Note for the expectations below: unary minus and arithmetic of Decimals
# round to the default context's 28 digits, so expected values are spelled
# out as texts.
WIDE = "12345678901234567890.0123456789"          # 30 digits
FULL = "1234567890123456789012345678.9012345678"  # 38 digits


class WideNumerics(Base):
    def test_cast_and_literal_keep_every_digit(self):
        self.assertEqual(self.rows("SELECT CAST(%s AS numeric(38,10)), %s" % (WIDE, WIDE)), [(D(WIDE), D(WIDE))])
        self.assertEqual(self.rows("SELECT CAST('%s' AS decimal(38,10))" % FULL), [(D(FULL),)])
        self.assertEqual(self.rows("SELECT CAST(-%s AS numeric(38,10))" % FULL), [(D("-" + FULL),)])

    def test_stored_rows_and_arithmetic_keep_every_digit(self):
        self.ok("CREATE TABLE n (a numeric(38,10), b decimal(38,0))")
        self.ok("INSERT INTO n VALUES (%s, 12345678901234567890123456789012345678), (%s, NULL)" % (WIDE, FULL))
        self.ok("INSERT INTO n SELECT a + 1, b - 1 FROM n WHERE b IS NOT NULL")
        self.assertEqual(self.rows("SELECT a, b FROM n"), [
            (D(WIDE), D("12345678901234567890123456789012345678")), (D(FULL), None),
            (D("12345678901234567891.0123456789"), D("12345678901234567890123456789012345677"))])
        self.assertEqual(self.rows("SELECT a * 2, -a FROM n WHERE b IS NULL"), [(D("2469135780246913578024691357.8024691356"), D("-" + FULL))])
        self.assertEqual(self.rows("SELECT SUM(a) FROM n WHERE b IS NOT NULL"),
                         [(D("24691357802469135781.0246913578"),)])

    def test_arithmetic_takes_the_type_of_higher_precedence(self):
        # smallint * money is money, money * real is real: the value keeps its
        # fraction (the left operand's type would cut it off).
        self.ok("CREATE TABLE p (q smallint, u money, d real)")
        self.ok("INSERT INTO p VALUES (10, 14.9, 0.5)")
        self.assertEqual(self.rows("SELECT q * u, u * d, q * u * (1 - d) FROM p"), [(D("149.0000"), 7.45, 74.5)])

    def test_a_result_wider_than_38_digits_overflows(self):
        self.ok("CREATE TABLE n (a numeric(38,0))")
        self.ok("INSERT INTO n VALUES (99999999999999999999999999999999999999)")
        r = self.run_sql("SELECT a + 1 FROM n")
        self.assertEqual(r.errors, [(8115, "Arithmetic overflow error converting expression to data type numeric.")])
        self.assertEqual(self.rows("SELECT a - 1 FROM n"), [(D("99999999999999999999999999999999999998"),)])

    def test_bulk_row_literals_and_casts_keep_every_digit(self):
        self.ok("CREATE TABLE n (a numeric(38,10))")
        self.ok("INSERT INTO n (a) VALUES (%s), (CAST('%s' AS numeric(38,10)))" % (FULL, WIDE))
        self.assertEqual(self.rows("SELECT a FROM n"), [(D(FULL),), (D(WIDE),)])

    def test_result_encoder_writes_all_38_digits(self):
        col = rowformat.ResultColumn("a", SqlType("numeric", 0, 38, 10))
        _, enc = rowformat.column_codec(col, 0x74000004)
        out = bytearray()
        enc(D("-" + FULL), out)
        self.assertEqual(out[0], 17)
        self.assertEqual(out[1], 0)  # negative
        self.assertEqual(int.from_bytes(out[2:], "little"), int(FULL.replace(".", "")))
        out = bytearray()
        enc(D(WIDE), out)
        self.assertEqual(int.from_bytes(out[2:], "little"), int(WIDE.replace(".", "")))

    def test_rpc_numeric_parameter_keeps_all_38_digits(self):
        magnitude = int(FULL.replace(".", ""))
        data = bytes([0x6C, 17, 38, 10, 17, 1]) + magnitude.to_bytes(16, "little")
        st, v = rpc.read_typed_value(rpc.Reader(data))
        self.assertEqual((st.precision, st.scale), (38, 10))
        self.assertEqual(v, D(FULL))


class MoneyRange(Base):
    def test_the_negative_ends_are_accepted(self):
        self.assertEqual(self.rows("SELECT CAST(-922337203685477.5808 AS money), CAST('-214748.3648' AS smallmoney)"),
                         [(D("-922337203685477.5808"), D("-214748.3648"))])
        self.ok("CREATE TABLE m (a money, b smallmoney)")
        self.ok("INSERT INTO m VALUES (-922337203685477.5808, -214748.3648), (922337203685477.5807, 214748.3647)")
        self.assertEqual(self.rows("SELECT a, b FROM m"), [(D("-922337203685477.5808"), D("-214748.3648")),
                                                          (D("922337203685477.5807"), D("214748.3647"))])

    def test_one_unit_beyond_either_end_overflows(self):
        for sql, word in (("SELECT CAST(-922337203685477.5809 AS money)", "money"),
                          ("SELECT CAST(922337203685477.5808 AS money)", "money"),
                          ("SELECT CAST(-214748.3649 AS smallmoney)", "smallmoney"),
                          ("SELECT CAST(214748.3648 AS smallmoney)", "smallmoney")):
            r = self.run_sql(sql)
            self.assertEqual(r.errors, [(8115, "Arithmetic overflow error converting numeric to data type %s." % word)], sql)

    def test_the_minimum_is_encoded_and_decoded_on_the_wire(self):
        # money goes out as its high then its low 32 bits, smallmoney as one int
        cases = (("money", D("-922337203685477.5808"), 0x3C, b"\x00\x00\x00\x80\x00\x00\x00\x00"),
                 ("smallmoney", D("-214748.3648"), 0x7A, b"\x00\x00\x00\x80"))
        for name, low, fixed_code, wire in cases:
            _, enc = rowformat.column_codec(rowformat.ResultColumn("m", SqlType(name)), 0x74000004)
            out = bytearray()
            enc(low, out)
            self.assertEqual(bytes(out), bytes([len(wire)]) + wire, name)
            # the same bytes as a fixed-length RPC parameter read back
            _, back = rpc.read_typed_value(rpc.Reader(bytes([fixed_code]) + wire))
            self.assertEqual(back, low, name)

if __name__ == "__main__":
    unittest.main()
