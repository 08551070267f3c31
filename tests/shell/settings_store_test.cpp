// The settings store on disk: exact texts, defaults, no write on read, and a
// file that only its owner can read.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/qt_settings_store.h"

namespace ferrolink {
namespace {

// Each test gets its own temporary directory. The store is built from that directory's path when
// the member is initialized, so `dir` has to be declared before `store`; otherwise `dir.path()`
// would be read before the directory exists.
class SettingsStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // Repeats the path handed to the store, so tests can stat or open the file directly and open a
  // second store on the same file.
  QString path() const { return dir.path() + "/Quarnel/Ferrolink.conf"; }
  std::unique_ptr<SettingsStore> store = NewQtSettingsStore(dir.path() + "/Quarnel/Ferrolink.conf");
  QString read(const QString& key, const QString& fallback = "<none>") {
    return store->read("Quarnel", "Ferrolink", key, fallback);
  }
  void save(const QString& key, const QString& value) { store->save("Quarnel", "Ferrolink", key, value); }
};

// Nothing has been saved yet, so each read returns exactly its fallback, the empty one included.
// The file must still not exist afterwards.
TEST_F(SettingsStoreTest, MissingKeyGivesTheDefaultAndReadingWritesNothing) {
  EXPECT_EQ(read("Port", "1433"), "1433");
  EXPECT_EQ(read("Server", ""), "");
  EXPECT_FALSE(QFile::exists(path()));
}

// These texts hold leading and trailing blanks, commas, an "@Variant(" prefix, "=", ";", "#",
// backslashes, quotes, non-ASCII letters and a newline, which an INI-style file could reinterpret.
// Reading them through a second store proves they survive on disk, not just in memory.
TEST_F(SettingsStoreTest, KeepsExactTextsThroughAFreshStore) {
  const QStringList values = {"",           "  padded  ", " ", "a, b, c",     "@Variant(x)", "x=y;z#w",
                              "C:\\db\\a.mdb", "\"quoted\"", "pässwörd ✓", "line\nbreak", "1433"};
  for (int i = 0; i < values.size(); ++i) save(QString("Key %1").arg(i), values[i]);
  auto fresh = NewQtSettingsStore(path());
  for (int i = 0; i < values.size(); ++i)
    EXPECT_EQ(fresh->read("Quarnel", "Ferrolink", QString("Key %1").arg(i), "<none>"), values[i]) << i;
}

// A stored empty value has to stay distinct from a missing key, or an emptied setting would
// silently return to its default.
TEST_F(SettingsStoreTest, StoredEmptyTextIsNotTheDefault) {
  save("Port", "");
  EXPECT_EQ(read("Port", "1433"), "");
}

// The later save of "Local Connection" replaces the first. Keys with spaces stay separate, and
// "With Data Type Change 2" was never saved, so it gives its fallback.
TEST_F(SettingsStoreTest, KeysWithSpacesAndOverwrites) {
  save("Local Connection", "1");
  save("With Data Type Change 1", "0");
  save("Local Connection", "0");
  EXPECT_EQ(read("Local Connection"), "0");
  EXPECT_EQ(read("With Data Type Change 1"), "0");
  EXPECT_EQ(read("With Data Type Change 2", "0"), "0");
}

// With umask 0 a newly created file would get whatever mode the writer asks for, so 0600 proves
// the store restricts it itself. The umask is restored before any ASSERT, so a failing assertion
// cannot leave the process umask changed.
TEST_F(SettingsStoreTest, FileIsPrivateToItsOwnerEvenWithAPermissiveUmask) {
  const mode_t old = umask(0);
  save("Password", "secret");
  save("Password", "secret2");  // a rewrite goes through a new file
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(path()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  // The second argument of save appears in the file as the "[Ferrolink]" group header.
  EXPECT_TRUE(text.contains("[Ferrolink]")) << text.constData();
}

// Directories cannot be created under /proc, so save must report the failure by throwing instead
// of dropping the value.
TEST_F(SettingsStoreTest, UnwritableLocationIsAnError) {
  auto bad = NewQtSettingsStore("/proc/ferrolink-no/Ferrolink.conf");
  EXPECT_ANY_THROW(bad->save("Quarnel", "Ferrolink", "Server", "x"));
}

}  // namespace
}  // namespace ferrolink
