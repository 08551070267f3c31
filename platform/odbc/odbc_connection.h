// SQL Server (and any ODBC source) behind the data-access seam.
#pragma once

#include <memory>

#include "platform/data_access.h"

namespace ferrolink::data {

// A closed ODBC connection; open() takes an ODBC connection string.
std::unique_ptr<Connection> NewOdbcConnection();

}  // namespace ferrolink::data
