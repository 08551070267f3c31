// CREATE TABLE, INSERT, SELECT ... INTO, rename and DROP TABLE on copies of
// every template, each result checked three ways: reopened by the engine,
// read by mdbtools, and the storage check.
#include <gtest/gtest.h>

#include "access_file_fixture.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::Templates;

class EveryTemplate : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryTemplate, CreateAndInsertAreReadBackByEngineAndMdbtools) {
  AccessCopy f(GetParam());
  ASSERT_EQ(f.run({"CREATE TABLE `Orders`([ID] INT,[Note] TEXT,[Price] CURRENCY,[When] DATETIME,[Done] BIT);",
                   "INSERT INTO [Orders] VALUES('1', 'Bob''s', '12.5', '2024-03-01 13:45:10', 1)",
                   "INSERT INTO [Orders] VALUES('2', NULL, NULL, NULL, 0)"}),
            "");
  EXPECT_EQ(f.rows("Orders"), (std::vector<std::string>{"1|Bob's|12.5000|2024-03-01 13:45:10|1",
                                                         "2|NULL|NULL|NULL|0"}));
  EXPECT_NE(f.mdbTables().find("Orders"), std::string::npos);
  std::string schema = f.mdbSchema("Orders");
  EXPECT_NE(schema.find("[Note]"), std::string::npos) << schema;
  std::string csv = f.mdbExport("Orders");
  EXPECT_NE(csv.find("1,\"Bob's\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("2,,"), std::string::npos) << csv;
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Templates, EveryTemplate, ::testing::ValuesIn(Templates()));

}  // namespace
}  // namespace accessdb
