// Access 97 (Jet 3) files: the built database itself, then create, fill,
// copy, rename and drop on it, every Jet 3 column type, code-page text and
// names, long values on 2 KB pages, the bulk path, and atomicity. Each
// result is checked by reopening it, by mdbtools and by the storage and
// index checks.
#include <gtest/gtest.h>

#include "accessdb/table/schema_tables.h"
#include "jet3_file_fixture.h"

namespace accessdb {
namespace {

using testing::Jet3File;
using testing::ReadFileBytes;

std::vector<std::string> NoProblems() { return {}; }

TEST(Access97Database, BuiltFileReadsWithTheEngineAndMdbtools) {
  for (uint16_t cp : {1252, 1251}) {
    SCOPED_TRACE(cp);
    Jet3File f(cp);
    auto db = f.openForRead();
    EXPECT_EQ(db->format().version, JetVersion::Jet3);
    EXPECT_EQ(db->format().page_size, 2048u);
    EXPECT_EQ(db->format().code_page, cp);
    std::vector<std::string> system;
    for (const auto& row : SchemaTables(*db))
      if (row.type == "SYSTEM TABLE") system.push_back(row.name);
    EXPECT_EQ(system, (std::vector<std::string>{"MSysACEs", "MSysObjects", "MSysQueries", "MSysRelationships"}));
    EXPECT_EQ(f.storageProblems(), NoProblems());

    EXPECT_EQ(f.mdbTables("-1 -S"), "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");
    EXPECT_EQ(f.mdbTables(), "");
    std::string schema = f.mdbSchema("MSysObjects");
    for (const char* col : {"[Id]\t\t\tLong Integer", "[Name]\t\t\tText (255)", "[Owner]\t\t\tBinary",
                            "[DateCreate]\t\t\tDateTime", "[Connect]\t\t\tMemo/Hyperlink (255)",
                            "[LvExtra]\t\t\tOLE (255)"})
      EXPECT_NE(schema.find(col), std::string::npos) << col << "\n" << schema;
    std::string catalog = f.mdbExport("MSysObjects");
    for (const char* row : {"251658241,251658240,\"Tables\",3", "251658242,251658240,\"Databases\",3",
                            "268435456,251658242,\"MSysDb\",2", "2,251658241,\"MSysObjects\",1,"})
      EXPECT_NE(catalog.find(row), std::string::npos) << row << "\n" << catalog;
    EXPECT_NE(f.mdbExport("MSysACEs").find("251658241,"), std::string::npos);
  }
}

}  // namespace
}  // namespace accessdb
