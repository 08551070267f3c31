# SQL Server's messages: the one exception type that carries a message number,
# state, class and text, and constructors for the messages this server raises,
# worded exactly as SQL Server words them.


class SqlError(Exception):
    """A server message. batch_abort: the rest of the batch does not run;
    rolls_back: nor does the open transaction survive it (with XACT_ABORT
    OFF SQL Server still rolls it back for a conversion error)."""

    def __init__(self, number, text, severity=16, state=1, batch_abort=False, rolls_back=False):
        super().__init__(text)
        self.number = number
        self.text = text
        self.severity = severity
        self.state = state
        self.batch_abort = batch_abort
        self.rolls_back = rolls_back


def syntax_near(token_text, keyword=False):
    if keyword:
        return SqlError(156, "Incorrect syntax near the keyword '%s'." % token_text, 15, 1, True)
    return SqlError(102, "Incorrect syntax near '%s'." % token_text, 15, 1, True)


def syntax_end():
    return SqlError(102, "Incorrect syntax near ')'.", 15, 1, True)


def object_exists(name):
    return SqlError(2714, "There is already an object named '%s' in the database." % name, 16, 6)


def invalid_object(name):
    return SqlError(208, "Invalid object name '%s'." % name, 16, 1, True)


def invalid_column(name):
    return SqlError(207, "Invalid column name '%s'." % name, 16, 1, True)


def cannot_drop(kind, name):
    return SqlError(3701, "Cannot drop the %s '%s', because it does not exist or you do not have permission." % (kind, name), 11, 5)


# SQL Server follows a statement-ending error with this message.
TERMINATED = (3621, "The statement has been terminated.", 0, 0)


def terminated(err):
    err.followups = [TERMINATED]
    return err


def truncated():
    return terminated(SqlError(8152, "String or binary data would be truncated.", 16, 14))


def null_not_allowed(column, table, statement="INSERT"):
    return terminated(SqlError(515, "Cannot insert the value NULL into column '%s', table '%s'; column does not allow nulls. %s fails." % (column, table, statement), 16, 2))


def conversion_failed(source_type, value, target_type):
    return SqlError(245, "Conversion failed when converting the %s value '%s' to data type %s." % (source_type, value, target_type), 16, 1, True, True)


def error_converting(source_type, target_type):
    return SqlError(8114, "Error converting data type %s to %s." % (source_type, target_type), 16, 5)


def overflow(source_type, target_type):
    return SqlError(8115, "Arithmetic overflow error converting %s to data type %s." % (source_type, target_type), 16, 8)


def date_conversion():
    return SqlError(241, "Conversion failed when converting date and/or time from character string.", 16, 1)


def date_out_of_range(source_type, target_type):
    return SqlError(242, "The conversion of a %s data type to a %s data type resulted in an out-of-range value." % (source_type, target_type), 16, 3)


def implicit_conversion(source_type, target_type):
    return SqlError(257, "Implicit conversion from data type %s to %s is not allowed. Use the CONVERT function to run this query." % (source_type, target_type), 16, 3)


def operand_clash(source_type, target_type):
    return SqlError(206, "Operand type clash: %s is incompatible with %s" % (source_type, target_type), 16, 2)

