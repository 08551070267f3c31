// Layer: tables and catalog, write side (see property_writer.h).
#include "accessdb/write/property_writer.h"

#include "accessdb/error.h"
#include "accessdb/write/code_page_text.h"
#include "accessdb/write/row_encoder.h"

namespace accessdb::write {
namespace {

constexpr uint16_t kNameChunk = 0x80;
constexpr uint16_t kColumnChunk = 0x01;
constexpr uint8_t kMemoType = 12;
constexpr uint8_t kDdlFlag = 1;  // how Access marks a DefaultValue it keeps

void Append16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  Append16(out, uint16_t(v));
  Append16(out, uint16_t(v >> 16));
}

std::vector<uint8_t> Encode(const FormatInfo& format, const std::string& text) {
  std::vector<uint8_t> out;
  if (format.isJet3()) {
    if (!EncodeCodePageText(text, format.code_page, out))
      throw AccessError("'" + text + "' cannot be kept in this database's code page.", -3251);
    return out;
  }
  EncodeUcs2(text, out);
  return out;
}

void AppendName(std::vector<uint8_t>& out, const std::vector<uint8_t>& name) {
  Append16(out, uint16_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

// A chunk: [length:4][kind:2][body].
void AppendChunk(std::vector<uint8_t>& out, uint16_t kind, const std::vector<uint8_t>& body) {
  Append32(out, uint32_t(body.size() + 6));
  Append16(out, kind);
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

std::vector<uint8_t> ColumnDefaultsBlock(const FormatInfo& format,
                                         const std::vector<std::pair<std::string, std::string>>& defaults) {
  std::vector<uint8_t> out;
  if (defaults.empty()) return out;
  const char* header = format.isJet3() ? "KKD" : "MR2";
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(header[i]));  // with its NUL
  std::vector<uint8_t> names;
  AppendName(names, Encode(format, "DefaultValue"));
  AppendChunk(out, kNameChunk, names);
  for (const auto& [column, text] : defaults) {
    std::vector<uint8_t> body;
    const std::vector<uint8_t> owner = Encode(format, column);
    Append32(body, uint32_t(4 + 2 + owner.size()));
    AppendName(body, owner);
    const std::vector<uint8_t> value = Encode(format, text);
    if (value.size() > 0xFFFF - 8) throw AccessError("The default value of field '" + column + "' is too long.", -3251);
    Append16(body, uint16_t(8 + value.size()));
    body.push_back(kDdlFlag);
    body.push_back(kMemoType);
    Append16(body, 0);  // the name's index: DefaultValue
    Append16(body, uint16_t(value.size()));
    body.insert(body.end(), value.begin(), value.end());
    AppendChunk(out, kColumnChunk, body);
  }
  return out;
}

}  // namespace accessdb::write
