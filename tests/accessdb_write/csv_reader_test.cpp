// The import's CSV reader: records of every shape read the same whatever
// the buffer size, so that a record, a quoted field, a doubled quote or a
// CR LF split at any point by the buffer's end reads whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "accessdb/tool/csv_reader.h"

namespace accessdb::tool {
namespace {

struct Field {
  std::string text;
  bool quoted = false;
  bool operator==(const Field&) const = default;
};
using Record = std::vector<Field>;

std::vector<Record> ReadAll(const std::string& text, size_t buffer_bytes) {
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (text.empty()) f = std::tmpfile();
  std::vector<Record> out;
  {
    CsvReader reader(f, buffer_bytes);
    std::vector<CsvField> fields;
    size_t count = 0;
    while (reader.next(fields, &count)) {
      Record r;
      for (size_t i = 0; i < count; ++i) r.push_back({std::string(fields[i].text), fields[i].quoted});
      out.push_back(r);
    }
    EXPECT_FALSE(reader.failed());
  }
  std::fclose(f);
  return out;
}

// A random record in the export's forms: plain fields, quoted fields with
// commas, doubled quotes and line breaks, empty ones of both kinds.
Record RandomRecord(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {"a", "12", "-3.5", ",", "\"", "\n", "\r\n", "x y", "é", ""};
  Record r(1 + rng() % 5);
  for (Field& f : r) {
    f.quoted = rng() % 2;
    for (int k = int(rng() % 4); k > 0; --k) {
      std::string p = pieces[rng() % pieces.size()];
      if (!f.quoted && p.find_first_of(",\"\r\n") != std::string::npos) p = "z";
      f.text += p;
    }
  }
  if (r.size() == 1 && !r[0].quoted && r[0].text.empty()) r[0].text = "solo";  // not a blank line
  return r;
}

std::string Write(const std::vector<Record>& records, const std::vector<std::string>& ends) {
  std::string text;
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t k = 0; k < records[i].size(); ++k) {
      const Field& f = records[i][k];
      if (k) text += ',';
      if (!f.quoted) {
        text += f.text;
        continue;
      }
      text += '"';
      for (char c : f.text) text += c == '"' ? std::string("\"\"") : std::string(1, c);
      text += '"';
    }
    text += ends[i % ends.size()];
  }
  return text;
}

TEST(CsvReader, EveryRecordReadsWholeAtEveryBufferSize) {
  std::mt19937 rng(16);
  for (int round = 0; round < 40; ++round) {
    std::vector<Record> records(1 + rng() % 30);
    for (auto& r : records) r = RandomRecord(rng);
    for (const std::vector<std::string>& ends :
         {std::vector<std::string>{"\n"}, {"\r\n"}, {"\r"}, {"\n", "\r\n", "\r"}}) {
      std::string text = Write(records, ends);
      if (round % 2) text.resize(text.size() - ends[(records.size() - 1) % ends.size()].size());  // no last line end
      for (size_t buffer : {1u, 2u, 3u, 5u, 8u, 13u, 64u, 1u << 20}) {
        EXPECT_EQ(ReadAll(text, buffer), records) << "round " << round << ", buffer " << buffer << ":\n" << text;
      }
    }
  }
}

TEST(CsvReader, EdgesOfTheFormat) {
  struct Case {
    std::string text;
    std::vector<Record> records;
  };
  const Field null{"", false}, empty{"", true};
  for (const Case& c : std::vector<Case>{
           {"", {}},
           {"\n", {{null}}},                                      // a blank line: one empty unquoted field
           {"a,\n", {{{"a", false}, null}}},                      // an empty last field is NULL
           {"\"\",\"\"\"\"", {{empty, {"\"", true}}}},             // "" and a lone doubled quote
           {"\"x\"y,z", {{{"xy", true}, {"z", false}}}},           // text after the closing quote
           {"\"open, to the end\n", {{{"open, to the end\n", true}}}},  // a quote left open
           {"a\r\rb", {{{"a", false}}, {null}, {{"b", false}}}},   // lone CRs end records
           {"12345678,123456789,\"1234567\"\r\n",
            {{{"12345678", false}, {"123456789", false}, {"1234567", true}}}}}) {
    for (size_t buffer : {1u, 4u, 7u, 1u << 20}) EXPECT_EQ(ReadAll(c.text, buffer), c.records) << c.text;
  }
}

}  // namespace
}  // namespace accessdb::tool
