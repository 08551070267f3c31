#include "connect/access_connection_string.h"

#include <gtest/gtest.h>

namespace ferrolink {
namespace {

const QString kAce = "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=";
const QString kJet = "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=";
const QString kPasswordClause = ";JET OLEDB:Database Password=";

QString Built(const QString& path, const QString& password = QString()) {
  return AccessConnectionString(AccessSource{path, password});
}

TEST(AccessConnectionString, ProviderFollowsTheLastFiveCharactersInAnyCase) {
  EXPECT_EQ(Built("/data/shop.accdb"), kAce + "/data/shop.accdb" + kPasswordClause);
  EXPECT_TRUE(Built("/data/SHOP.ACCDB").startsWith(kAce));
  EXPECT_TRUE(Built("/data/shop.AccDb").startsWith(kAce));
  EXPECT_TRUE(Built("accdb").startsWith(kAce));  // exactly five characters, compared whole
}

TEST(AccessConnectionString, EverythingElseGoesToJet) {
  for (const QString path : {"/data/shop.mdb", "/data/shop.accde", "/data/shop.mde", "/data/shop.accdb ",
                             "ccdb", "", "/data/accdb.txt"})
    EXPECT_TRUE(Built(path).startsWith(kJet)) << path.toStdString();
}

TEST(AccessConnectionString, PasswordClauseIsAlwaysThereAndNothingIsEscaped) {
  EXPECT_TRUE(Built("/d/a.accdb", "").endsWith("Password="));
  EXPECT_EQ(Built("/d/my shop;x.mdb", "p;w=d\"'"), kJet + "/d/my shop;x.mdb" + kPasswordClause + "p;w=d\"'");
  EXPECT_EQ(Built(" /d/a.mdb ", " pw "), kJet + " /d/a.mdb " + kPasswordClause + " pw ");
}

}  // namespace
}  // namespace ferrolink
