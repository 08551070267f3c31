# The TDS test server: a stand-in for Microsoft SQL Server that the test suites
# start on a loopback port. It speaks TDS 7.1-7.4 to the real FreeTDS ODBC driver
# and runs the T-SQL the program sends, with SQL Server's semantics and messages.
# Never shipped; Python standard library only.
