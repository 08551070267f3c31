// Placeholder until the ODBC layer lands.
#include "platform/odbc/odbc_connection.h"

namespace ferrolink::data {

std::unique_ptr<Connection> NewOdbcConnection() {
  throw DataError("[unixODBC][Driver Manager]Data source name not found and no default driver specified", 0, "IM002");
}

}  // namespace ferrolink::data
