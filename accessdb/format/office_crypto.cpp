// Office crypto for .accdb files (see office_crypto.h).
#include "accessdb/format/office_crypto.h"

#include "accessdb/format/bytes.h"
#include "accessdb/format/header.h"

namespace accessdb {

bool IsOfficeEncrypted(const std::vector<uint8_t>& page0) {
  // An ACE file keeps a zero database key unless it is encrypted.
  return page0.size() > header::kDatabaseKey + 4 && Le32(&page0[header::kDatabaseKey]) != 0;
}

std::unique_ptr<PageCodec> MakeOfficeCodec(const std::vector<uint8_t>&, const FormatInfo&,
                                           const std::string&, const std::string& path) {
  throw AccessError("Cannot open '" + path + "': the database is encrypted with a scheme this engine does not read.", -1610);
}

}  // namespace accessdb
