// The Access connection string (see access_connection_string.h).
#include "connect/access_connection_string.h"

namespace ferrolink {

QString AccessConnectionString(const AccessSource& source) {
  // right() gives the whole text when it is shorter than five characters,
  // so "accdb" itself selects ACE and anything shorter selects Jet.
  const bool ace = source.path.right(5).toLower() == QStringLiteral("accdb");
  const QString prefix = ace ? QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=")
                             : QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=");
  return prefix + source.path + QStringLiteral(";JET OLEDB:Database Password=") + source.password;
}

}  // namespace ferrolink
