// Every index in the files Microsoft Access made must hold exactly the rows
// of its table with the keys we rebuild from the row values: this is what
// proves the key encoding (text sort orders, numbers, dates, GUIDs, binary,
// ascending and descending columns) and the page decoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "accessdb/database.h"
#include "accessdb/index/index_check.h"

namespace accessdb {
namespace {

std::string Sample(const std::string& relative) { return std::string(FERROLINK_SHARED_DATA) + "/" + relative; }

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

class RealIndexes : public ::testing::TestWithParam<const char*> {};

TEST_P(RealIndexes, EveryIndexHoldsExactlyItsTableRows) {
  std::unique_ptr<Database> db = Database::open(Sample(GetParam()));
  IndexCheckResult result = CheckAllIndexes(*db);
  EXPECT_TRUE(result.problems.empty()) << Join(result.problems);
  EXPECT_TRUE(result.notes.empty()) << Join(result.notes);
  EXPECT_GT(result.indexes_checked, 1u);
  EXPECT_GT(result.entries_checked, 10u);
}

INSTANTIATE_TEST_SUITE_P(
    AccessFiles, RealIndexes,
    ::testing::Values("V2000/indexTestV2000.mdb", "V2000/compIndexTestV2000.mdb", "V2007/indexTestV2007.accdb",
                      "V2010/binIdxTestV2010.accdb", "V2000/testV2000.mdb", "V2000/test2V2000.mdb",
                      "V2000/delTestV2000.mdb", "V2000/overflowTestV2000.mdb", "V2000/queryTestV2000.mdb",
                      "V2000/fixedNumericTestV2000.mdb", "V2003/testV2003.mdb", "V2007/testV2007.accdb",
                      "V2007/queryTestV2007.accdb", "V2010/testV2010.accdb", "V2010/test2V2010.accdb",
                      "V2010/queryTestV2010.accdb", "adox_jet4.mdb", "templates/empty2000.mdb",
                      "templates/empty2003.mdb", "templates/empty2007.accdb", "templates/empty2010.accdb",
                      "templates/empty2016.accdb", "templates/empty2019.accdb"),
    [](const ::testing::TestParamInfo<const char*>& param_info) {
      std::string name = std::filesystem::path(param_info.param).stem().string();
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace accessdb
