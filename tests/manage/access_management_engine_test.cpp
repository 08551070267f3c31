// Delete and rename on copies of files made by Microsoft Access, through our
// engine, with mdbtools checking what ended up in the file.
#include <gtest/gtest.h>

#include <QProcess>

#include "connect/access_catalog.h"
#include "shell/kit/object_kinds.h"
#include "manage/access_management.h"
#include "tests/manage/access_file_fixture.h"
#include "tests/manage/manage_fixture.h"
#include "tests/support/test_env.h"

namespace ferrolink {
namespace {

using testing::Entries;
using testing::Fill;
using testing::MdbExport;
using testing::MdbQueries;
using testing::MdbTables;
using testing::Select;

class AccessManagementOnFile : public ::testing::TestWithParam<const char*>, public testing::WindowFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(copy.ok());
    logins.access() = {copy.path(), ""};
    Fill(&list1, {"Table1:TABLE", "Table2:TABLE", "Table3:TABLE"});
    table1_rows = MdbExport(copy.path(), "Table1");
    ASSERT_FALSE(table1_rows.isEmpty());
  }
  QStringList Reports() { return env.script().reports(); }
  // The rows of a table under another name: same CSV after the header.
  QString RowsOf(const QString& table) { return MdbExport(copy.path(), table); }

  testing::AccessFileCopy copy{GetParam()};
  testing::TestEnv env;
  QString table1_rows;
};

TEST_P(AccessManagementOnFile, DeleteDropsTheSelectedTablesFromTheFile) {
  Select(&list1, {0, 2}, 0);
  DeleteAccessObjects(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table2", "Table4"}));
  EXPECT_EQ(Entries(&list1), QStringList({"Table2:TABLE"}));
}

TEST_P(AccessManagementOnFile, DeleteOfATableThatIsGoneReportsItAndKeepsTheEntry) {
  Fill(&list1, {"Table1:TABLE", "Ghost:TABLE"});
  Select(&list1, {0, 1}, 0);
  DeleteAccessObjects(Parts(env));
  const QStringList reports = Reports();
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("Ghost")) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains("Form2.PushButton1_Click at line 106"));
  EXPECT_EQ(Entries(&list1), QStringList({"Ghost:TABLE"}));
  EXPECT_FALSE(MdbTables(copy.path()).contains("Table1"));
}

TEST_P(AccessManagementOnFile, RenameMovesTheRowsToTheNewName) {
  Select(&list1, {0}, 0);
  env.script().answerInput("Renamed Table");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Renamed Table", "Table2", "Table3", "Table4"}));
  EXPECT_EQ(RowsOf("Renamed Table"), table1_rows);
  EXPECT_EQ(Entries(&list1), QStringList({"Table2:TABLE", "Table3:TABLE", "Renamed Table:TABLE"}));
}

TEST_P(AccessManagementOnFile, RenameToOtherLetterCaseKeepsTheTable) {
  Select(&list1, {0}, 0);
  env.script().answerInput("TABLE1");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"TABLE1", "Table2", "Table3", "Table4"}));
  EXPECT_EQ(RowsOf("TABLE1"), table1_rows);
  EXPECT_EQ(Entries(&list1), QStringList({"Table2:TABLE", "Table3:TABLE", "TABLE1:TABLE"}));
}

TEST_P(AccessManagementOnFile, RenameToItsOwnNameChangesNothing) {
  Select(&list1, {0}, 0);
  env.script().answerInput("Table1");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty());
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table1", "Table2", "Table3", "Table4"}));
  EXPECT_EQ(RowsOf("Table1"), table1_rows);
}

TEST_P(AccessManagementOnFile, OverwriteReplacesTheOtherTable) {
  Select(&list1, {0}, 0);
  env.script().answerInput("table3");
  env.script().answerYes();
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table2", "Table4", "table3"}));
  EXPECT_EQ(RowsOf("table3"), table1_rows);
  EXPECT_EQ(Entries(&list1), QStringList({"Table2:TABLE", "table3:TABLE"}));
}

TEST_P(AccessManagementOnFile, DecliningTheOverwriteLeavesTheFileAlone) {
  Select(&list1, {0}, 0);
  env.script().answerInput("Table2");
  env.script().answerNo();
  const QString table2_rows = RowsOf("Table2");
  RenameAccessObject(Parts(env));
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table1", "Table2", "Table3", "Table4"}));
  EXPECT_EQ(RowsOf("Table1"), table1_rows);
  EXPECT_EQ(RowsOf("Table2"), table2_rows);
  EXPECT_EQ(list1.count(), 3);
}

INSTANTIATE_TEST_SUITE_P(Files, AccessManagementOnFile,
                         ::testing::Values("V2000/testV2000.mdb", "V2010/testV2010.accdb", "access97/tables"));

// Renames on files whose tables have a primary key, other indexes, an
// AutoNumber, Required columns and relationships: everything stays with the
// table under its new name, as our engine, mdbtools and the checker see it.
struct KeyedFile {
  const char* file;
  const char* table;       // the table renamed
  const char* referenced;  // a table a relationship points to ("": none)
};

class RenameKeepsKeys : public ::testing::TestWithParam<KeyedFile>, public testing::WindowFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(copy.ok());
    logins.access() = {copy.path(), ""};
  }
  // What a table is beside its name: columns with type, size and flags
  // (AutoNumber, Required), every index with its columns and flags, every
  // logical index (primary and foreign keys) with its target.
  QString Shape(const QString& table) {
    auto db = accessdb::Database::open(copy.path().toStdString(), {});
    auto def = db->table(table.toStdString());
    if (!def) return QStringLiteral("no table ") + table;
    QString out;
    for (const auto& c : def->columns)
      out += QStringLiteral("col %1 %2 %3 %4 auto=%5 null=%6\n")
                 .arg(QString::fromStdString(c.name)).arg(int(c.type)).arg(c.length).arg(c.flags)
                 .arg(c.isAutoNumber()).arg(c.isNullable());
    for (const auto& r : def->real_indexes) {
      out += QStringLiteral("index %1 flags %2 rows %3:").arg(r.number).arg(r.flags).arg(r.entry_count);
      for (const auto& k : r.columns) out += QStringLiteral(" %1%2").arg(k.column_number).arg(k.ascending ? '+' : '-');
      out += '\n';
    }
    for (const auto& l : def->logical_indexes)
      out += QStringLiteral("key %1 type %2 real %3 rel %4/%5\n")
                 .arg(QString::fromStdString(l.name)).arg(l.type).arg(l.real_index).arg(l.rel_table_page)
                 .arg(l.rel_index);
    out += QStringLiteral("next autonumber %1\n").arg(def->next_autonumber);
    return out;
  }
  // mdb-schema's keys, indexes and NOT NULLs of the table, with its name
  // (which mdb-schema also writes in lower case into index names) as "T".
  QString MdbShape(const QString& table) {
    QString text = testing::MdbTool("mdb-schema", {"--indexes", "--not-null", "-T", table, copy.path(), "postgres"});
    QStringList lines;
    for (const QString& line : text.split('\n'))
      if (!line.startsWith("--") && !line.trimmed().isEmpty()) lines << line;
    return lines.join('\n').replace(table.toLower(), "t").replace(table, "T");
  }
  // The relationship rows, as mdb-export reads MSysRelationships, sorted (a
  // rewritten row may move to another place in the table).
  std::string Relationships() {
    QStringList rows = MdbExport(copy.path(), "MSysRelationships").split('\n', Qt::SkipEmptyParts);
    rows.sort();
    return rows.join('\n').toStdString();
  }
  bool FileChecksClean() {
    QProcess p;
    p.start(QStringLiteral(FERROLINK_BINARY_DIR "/ferrolink-access"), {"check", copy.path()});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  void Rename(const QString& from, const QString& to) {
    Fill(&list1, {from + ":TABLE"});
    Select(&list1, {0}, 0);
    env.script().answerInput(to);
    RenameAccessObject(Parts(env));
  }
  QString Reports() { return env.script().reports().join("\n"); }

  testing::AccessFileCopy copy{GetParam().file};
  testing::TestEnv env;
};

TEST_P(RenameKeepsKeys, KeysIndexesAutoNumberRequiredAndRowsStayWithTheTable) {
  const QString table = GetParam().table;
  const QString shape = Shape(table), mdb_shape = MdbShape(table), rows = MdbExport(copy.path(), table);
  ASSERT_TRUE(shape.contains("key ")) << "the sample has no key: " << shape.toStdString();
  ASSERT_TRUE(mdb_shape.contains("PRIMARY KEY")) << mdb_shape.toStdString();
  Rename(table, "Renamed Table");
  EXPECT_TRUE(Reports().isEmpty()) << Reports().toStdString();
  EXPECT_EQ(Shape("Renamed Table"), shape);
  EXPECT_EQ(MdbShape("Renamed Table"), mdb_shape);
  EXPECT_EQ(MdbExport(copy.path(), "Renamed Table"), rows);
  EXPECT_FALSE(MdbTables(copy.path()).contains(table));
  EXPECT_TRUE(FileChecksClean());
  EXPECT_EQ(Entries(&list1), QStringList({"Renamed Table:TABLE"}));
}

TEST_P(RenameKeepsKeys, RelationshipsFollowBothEndsOfTheRename) {
  if (!*GetParam().referenced) GTEST_SKIP() << "no relationship in this sample";
  const QString table = GetParam().table, referenced = GetParam().referenced;
  const QString before = QString::fromStdString(Relationships());
  ASSERT_TRUE(before.contains("\"" + table + "\"")) << before.toStdString();
  auto renamed = [](QString rows, const QString& from, const QString& to) {
    QStringList lines = rows.replace("\"" + from + "\"", "\"" + to + "\"").split('\n');
    lines.sort();
    return lines.join('\n').toStdString();
  };
  Rename(table, "Orders");
  const std::string after_first = renamed(before, table, "Orders");
  EXPECT_EQ(Relationships(), after_first);
  Rename(referenced, "Customers");
  EXPECT_EQ(Relationships(), renamed(QString::fromStdString(after_first), referenced, "Customers"));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().toStdString();
  EXPECT_TRUE(FileChecksClean());
  // The relationship still holds the table: its drop is refused, and no
  // key-less second copy is left behind by any of this.
  Fill(&list1, {"Customers:TABLE"});
  Select(&list1, {0}, 0);
  DeleteAccessObjects(Parts(env));
  EXPECT_TRUE(Reports().contains("used in a relationship")) << Reports().toStdString();
  EXPECT_FALSE(MdbTables(copy.path()).contains(referenced));
  EXPECT_TRUE(MdbTables(copy.path()).contains("Customers"));
}

TEST_P(RenameKeepsKeys, OverwritingAnotherTableKeepsTheKeysOfTheRenamedOne) {
  const QString table = GetParam().table;
  const QString shape = Shape(table);
  {
    accessdb::OpenOptions o;
    o.read_write = true;
    auto db = accessdb::Database::open(copy.path().toStdString(), o);
    accessdb::sql::Executor sql(*db);
    sql.execute("CREATE TABLE [Scratch] ([x] INT)");
  }
  Fill(&list1, {table + ":TABLE", "Scratch:TABLE"});
  Select(&list1, {0}, 0);
  env.script().answerInput("SCRATCH");
  env.script().answerYes();
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().toStdString();
  EXPECT_EQ(Shape("SCRATCH"), shape);
  EXPECT_EQ(Entries(&list1), QStringList({"SCRATCH:TABLE"}));
  EXPECT_TRUE(FileChecksClean());
}

INSTANTIATE_TEST_SUITE_P(Files, RenameKeepsKeys,
                         ::testing::Values(KeyedFile{"V2000/indexTestV2000.mdb", "Table1", "Table2"},
                                           KeyedFile{"V2007/indexTestV2007.accdb", "Table1", "Table3"},
                                           KeyedFile{"V2000/testV2000.mdb", "Table3", ""}));

class AccessQueryManagementOnFile : public AccessManagementOnFile {
 protected:
  // The stored queries our engine lists. In queryTestV2010.accdb the catalog
  // row of SelectQuery lives on an overflow row: its header slot carries the
  // 0x4000 flag and points to the data elsewhere. A drop sets the deleted
  // flag on the header slot only, as Microsoft Access and Jackcess do;
  // mdbtools reads 0x4000 itself as "deleted" and picks the overflow data up
  // as an ordinary row, so it keeps listing the old name there. mdbtools is
  // asked only for the .mdb file, whose query rows are plain.
  QStringList EngineViews() {
    testing::TestEnv probe;
    QStringList views;
    if (auto entries = GetAccessTables(probe, logins, copy.path()))
      for (const auto& e : *entries)
        if (e.kind == kKindView) views << e.name;
    return views;
  }
  bool MdbtoolsReadsQueries() const { return copy.path().endsWith(".mdb"); }
};

TEST_P(AccessQueryManagementOnFile, QueryRenameKeepsItsDefinition) {
  const QString sql = testing::MdbTool("mdb-queries", {copy.path(), "SelectQuery"});
  ASSERT_FALSE(sql.isEmpty());
  Fill(&list1, {"Table1:TABLE", "SelectQuery:VIEW"});
  Select(&list1, {1}, 1);
  env.script().answerInput("Chosen Rows");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(env.script().shown.size(), 1u);  // no overwrite question for a query
  EXPECT_TRUE(EngineViews().contains("Chosen Rows"));
  EXPECT_FALSE(EngineViews().contains("SelectQuery"));
  if (MdbtoolsReadsQueries()) {
    const QStringList queries = MdbQueries(copy.path());
    EXPECT_TRUE(queries.contains("Chosen Rows"));
    EXPECT_FALSE(queries.contains("SelectQuery"));
  }
  EXPECT_EQ(testing::MdbTool("mdb-queries", {copy.path(), "Chosen Rows"}), sql);
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table1", "Table2", "Table3"}));
  EXPECT_EQ(Entries(&list1), QStringList({"Table1:TABLE", "Chosen Rows:VIEW"}));
}

TEST_P(AccessQueryManagementOnFile, QueryRenameToANameTakenIsRefusedAndTheListKeepsTheOldName) {
  Fill(&list1, {"Table1:TABLE", "SelectQuery:VIEW"});
  Select(&list1, {1}, 1);
  env.script().answerInput("table2");
  RenameAccessObject(Parts(env));
  const QStringList reports = Reports();
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("already exists")) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains("Form2.PushButton6_Click at line 114"));
  EXPECT_TRUE(EngineViews().contains("SelectQuery"));
  EXPECT_EQ(Entries(&list1), QStringList({"Table1:TABLE", "SelectQuery:VIEW"}));
}

TEST_P(AccessQueryManagementOnFile, QueryRenameToOtherLetterCaseKeepsTheQuery) {
  const QString sql = testing::MdbTool("mdb-queries", {copy.path(), "SelectQuery"});
  Fill(&list1, {"SelectQuery:VIEW", "Table1:TABLE"});
  Select(&list1, {0}, 0);
  env.script().answerInput("SELECTQUERY");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_TRUE(EngineViews().contains("SELECTQUERY"));
  EXPECT_FALSE(EngineViews().contains("SelectQuery"));
  EXPECT_EQ(testing::MdbTool("mdb-queries", {copy.path(), "SELECTQUERY"}), sql);
  EXPECT_EQ(Entries(&list1), QStringList({"Table1:TABLE", "SELECTQUERY:VIEW"}));
}

TEST_P(AccessQueryManagementOnFile, DeleteDropsAStoredQuery) {
  Fill(&list1, {"Table1:TABLE", "SelectQuery:VIEW"});
  Select(&list1, {1}, 1);
  DeleteAccessObjects(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_FALSE(EngineViews().contains("SelectQuery"));
  if (MdbtoolsReadsQueries()) {
    EXPECT_FALSE(MdbQueries(copy.path()).contains("SelectQuery"));
  }
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table1", "Table2", "Table3"}));
  EXPECT_EQ(Entries(&list1), QStringList({"Table1:TABLE"}));
}

INSTANTIATE_TEST_SUITE_P(Files, AccessQueryManagementOnFile,
                         ::testing::Values("V2000/queryTestV2000.mdb", "V2010/queryTestV2010.accdb", "access97/queries"));

}  // namespace
}  // namespace ferrolink
