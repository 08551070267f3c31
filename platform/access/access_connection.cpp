// Placeholder until the engine lands: every open fails with the engine's word.
#include "platform/access/access_connection.h"

namespace ferrolink::data {

std::unique_ptr<Connection> NewAccessConnection() {
  throw DataError("Provider cannot be found. It may not be properly installed.", 3706);
}

std::string ReadAccessQueryText(const std::string&, const std::string&) {
  throw DataError("Provider cannot be found. It may not be properly installed.", 3706);
}

}  // namespace ferrolink::data
