# Unit tests of the server's type rules: rounding, ranges, code page 1252,
# truncation and conversion errors, as SQL Server applies them on assignment.
import datetime
import decimal
import unittest

from tdsserver import errors
from tdsserver.sqltypes import NStr, SqlType, convert, resolve
from tdsserver.temporal import Moment

D = decimal.Decimal


def t(name, *args):
    return resolve(name, [str(a) for a in args])


class NumericRules(unittest.TestCase):
    def test_numeric_defaults_to_18_0_and_rounds_half_up(self):
        n = t("NUMERIC")
        self.assertEqual((n.precision, n.scale), (18, 0))
        self.assertEqual(convert(D("2.5"), n), D(3))
        self.assertEqual(convert(D("-2.5"), n), D(-3))
        self.assertEqual(convert(1.49, n), D(1))

    def test_numeric_overflow_is_8115(self):
        with self.assertRaises(errors.SqlError) as c:
            convert(D("1234.5"), t("decimal", 5, 2))
        self.assertEqual(c.exception.number, 8115)

    def test_money_keeps_four_decimals(self):
        self.assertEqual(convert(D("1.23456"), t("money")), D("1.2346"))

    def test_text_to_int_that_is_not_a_number_is_245(self):
        with self.assertRaises(errors.SqlError) as c:
            convert("abc", t("int"))
        self.assertEqual(c.exception.number, 245)
        self.assertEqual(c.exception.text, "Conversion failed when converting the varchar value 'abc' to data type int.")

    def test_text_to_numeric_that_is_not_a_number_is_8114(self):
        with self.assertRaises(errors.SqlError) as c:
            convert("x1", t("numeric", 10, 2))
        self.assertEqual(c.exception.number, 8114)
        self.assertEqual(c.exception.text, "Error converting data type varchar to numeric.")

    def test_tinyint_range(self):
        with self.assertRaises(errors.SqlError) as c:
            convert(300, t("tinyint"))
        self.assertEqual(c.exception.number, 220)

    def test_bit_from_numbers_and_words(self):
        self.assertEqual(convert(5, t("bit")), 1)
        self.assertEqual(convert("true", t("bit")), 1)
        self.assertEqual(convert("False", t("bit")), 0)

    def test_real_keeps_single_precision(self):
        self.assertNotEqual(convert(0.1, t("real")), 0.1)
        self.assertAlmostEqual(convert(0.1, t("real")), 0.1, places=6)


class TextRules(unittest.TestCase):
    def test_varchar_over_length_is_8152(self):
        with self.assertRaises(errors.SqlError) as c:
            convert("abcdef", t("varchar", 5))
        self.assertEqual(c.exception.number, 8152)
        self.assertEqual(c.exception.text, "String or binary data would be truncated.")

    def test_cast_cuts_silently(self):
        self.assertEqual(convert("abcdef", t("varchar", 3), explicit=True), "abc")

    def test_varchar_keeps_only_code_page_1252(self):
        self.assertEqual(convert(NStr("Żółw €"), t("varchar", 10)), "?ó?w €")
        self.assertEqual(convert(NStr("Żółw €"), t("nvarchar", 10)), "Żółw €")
        self.assertEqual(convert(NStr("日本"), t("text")), "??")

    def test_char_pads_with_blanks(self):
        self.assertEqual(convert("ab", t("char", 4)), "ab  ")

    def test_varbinary_from_text_needs_convert(self):
        with self.assertRaises(errors.SqlError) as c:
            convert("ab", t("varbinary", 10))
        self.assertEqual(c.exception.number, 257)


class DateRules(unittest.TestCase):
    def test_datetime_rounds_to_three_hundredths(self):
        m = convert("2020-01-02 03:04:05.001", t("datetime"))
        self.assertEqual(m.text(3), "2020-01-02 03:04:05.000")
        m = convert("2020-01-02 03:04:05.002", t("datetime"))
        self.assertEqual(m.text(3), "2020-01-02 03:04:05.003")
        m = convert("2020-01-02 03:04:05.005", t("datetime"))
        self.assertEqual(m.text(3), "2020-01-02 03:04:05.007")
        m = convert("2020-01-02 23:59:59.999", t("datetime"))
        self.assertEqual(m.text(3), "2020-01-03 00:00:00.000")

    def test_datetime_range_starts_in_1753(self):
        with self.assertRaises(errors.SqlError) as c:
            convert(Moment(datetime.date(1752, 12, 31), 0), t("datetime"))
        self.assertEqual(c.exception.number, 242)
        self.assertEqual(convert("1753-01-01", t("datetime")).date, datetime.date(1753, 1, 1))

    def test_smalldatetime_rounds_to_the_minute(self):
        self.assertEqual(convert("2020-01-01 10:00:29.998", t("smalldatetime")).text(0), "2020-01-01 10:00:00")
        self.assertEqual(convert("2020-01-01 10:00:30", t("smalldatetime")).text(0), "2020-01-01 10:01:00")

    def test_datetime2_keeps_100_ns(self):
        self.assertEqual(convert("2020-01-01 10:00:00.1234567", t("datetime2")).text(7), "2020-01-01 10:00:00.1234567")

    def test_bad_date_text_is_241(self):
        with self.assertRaises(errors.SqlError) as c:
            convert("not a date", t("datetime"))
        self.assertEqual(c.exception.number, 241)


class TypeNames(unittest.TestCase):
    def test_every_customization_type_name_resolves(self):
        from tdsserver.parser import parse_batch
        names = ["bigint", "Binary (50)", "Bit", "Char (10)", "DateTime", "decimal(18, 0)", "Float", "Image", "int",
                 "Money", "nchar (10)", "ntext", "numeric(18, 0)", "nvarchar (50)", "Real", "smalldatetime",
                 "SmallInt", "smallmoney", "sql_variant", "Text", "TimeStamp", "tinyint", "uniqueidentifier",
                 "VarBinary (50)", "VarChar (50)", "xml"]
        for n in names:
            parse_batch("CREATE TABLE x ([c] %s)" % n)

    def test_unknown_type_is_2715(self):
        with self.assertRaises(errors.SqlError) as c:
            resolve("MEMO", [])
        self.assertEqual(c.exception.number, 2715)


if __name__ == "__main__":
    unittest.main()
