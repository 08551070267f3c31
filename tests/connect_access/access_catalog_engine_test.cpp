// The Access catalog on copies of files made by Microsoft Access, read
// through our engine and compared with mdbtools.
#include <gtest/gtest.h>

#include <QListWidget>

#include "connect/access_catalog.h"
#include "shell/kit/object_kinds.h"
#include "tests/manage/access_file_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/test_kit.h"

namespace ferrolink {
namespace {

using testing::AccessFileCopy;

struct CatalogOf {
  QStringList tables, views;
};

CatalogOf Read(testing::TestEnv& env, const QString& path) {
  FixedLoginFields logins{{}, {path, ""}};
  CatalogOf out;
  auto entries = GetAccessTables(env, logins, path);
  EXPECT_TRUE(entries.has_value()) << path.toStdString();
  if (!entries) return out;
  for (const auto& e : *entries) (e.kind == kKindTable ? out.tables : out.views) << e.name;
  out.tables.sort();
  out.views.sort();
  return out;
}

class AccessCatalogOnFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(AccessCatalogOnFiles, TablesAreExactlyTheUserTablesAndViewsAreStoredQueries) {
  AccessFileCopy copy(GetParam());
  ASSERT_TRUE(copy.ok());
  testing::TestEnv env;
  const CatalogOf catalog = Read(env, copy.path());
  EXPECT_EQ(catalog.tables, testing::MdbTables(copy.path()));
  const QStringList queries = testing::MdbQueries(copy.path());
  for (const QString& v : catalog.views) EXPECT_TRUE(queries.contains(v)) << v.toStdString();
  EXPECT_TRUE(env.script().shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, AccessCatalogOnFiles,
                         ::testing::Values("V2000/testV2000.mdb", "V2003/testV2003.mdb", "V2007/testV2007.accdb",
                                           "V2010/testV2010.accdb", "V2000/queryTestV2000.mdb",
                                           "V2010/queryTestV2010.accdb", "templates/empty2000.mdb",
                                           "templates/empty2019.accdb", "adox_jet4.mdb"));

TEST(AccessCatalogOnFile, SelectQueryIsListedAsAViewBesideTheTables) {
  AccessFileCopy copy("V2000/queryTestV2000.mdb");
  ASSERT_TRUE(copy.ok());
  testing::TestEnv env;
  const CatalogOf catalog = Read(env, copy.path());
  EXPECT_TRUE(catalog.views.contains("SelectQuery"));
  EXPECT_EQ(catalog.tables, QStringList({"Table1", "Table2", "Table3"}));
}

TEST(AccessCatalogOnFile, ListboxOfAnEmptyDatabaseIsEmptyWithoutAMessage) {
  AccessFileCopy copy("templates/empty2010.accdb");
  ASSERT_TRUE(copy.ok());
  testing::TestEnv env;
  FixedLoginFields logins{{}, {copy.path(), ""}};
  QListWidget list;
  new QListWidgetItem("stale", &list);
  AddTablesToAccessListbox(env, logins, &list, copy.path());
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(env.script().shown.empty());
}

TEST(AccessCatalogOnFile, AFileThatIsNoDatabaseGivesTheEngineTextThenUnableToAccess) {
  QTemporaryDir dir;
  const QString path = dir.filePath("notes.mdb");
  ASSERT_TRUE(testing::WriteFile(path, QByteArray(4096, 'x')));
  testing::TestEnv env;
  FixedLoginFields logins{{}, {path, ""}};
  QListWidget list;
  AppendEntry(&list, "Orders", kKindTable);
  AddTablesToAccessListbox(env, logins, &list, path);
  const QStringList messages = env.script().messages();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[0].contains(" (Error Number = ")) << messages[0].toStdString();
  EXPECT_EQ(messages[1], "Unable to access the database");
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(EntryKind(&list, 0), kKindTable);
}

TEST(AccessCatalogOnFile, TableExistsFindsTablesInAnyCaseButNotQueries) {
  AccessFileCopy copy("V2000/queryTestV2000.mdb");
  ASSERT_TRUE(copy.ok());
  testing::TestEnv env;
  FixedLoginFields logins{{}, {copy.path(), ""}};
  EXPECT_TRUE(AccessTableExists(env, logins, copy.path(), "", "table1"));
  EXPECT_TRUE(AccessTableExists(env, logins, copy.path(), "", "TABLE3"));
  EXPECT_FALSE(AccessTableExists(env, logins, copy.path(), "", "selectquery"));
  EXPECT_FALSE(AccessTableExists(env, logins, copy.path(), "", "Table"));
  EXPECT_FALSE(AccessTableExists(env, logins, copy.path() + ".gone", "", "Table1"));
}

}  // namespace
}  // namespace ferrolink
