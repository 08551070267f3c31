// Views come after the views they read; cycles and missing queries are named.
#include <gtest/gtest.h>

#include "transfer/query_translation/view_order.h"

namespace ferrolink::accesssql {
namespace {

TEST(ViewOrder, ReadersComeAfterWhatTheyRead) {
  const auto order = OrderViews({{"Top", {"Middle", "Orders"}}, {"Middle", {"bottom"}}, {"Bottom", {"Orders"}}},
                                {"Top", "Middle", "Bottom"}, {});
  EXPECT_EQ(order.order, (std::vector<std::string>{"Bottom", "Middle", "Top"}));
  EXPECT_TRUE(order.refused.empty());
}

TEST(ViewOrder, CyclesAndMissingQueriesAreRefusedAndTheRestGoes) {
  const auto order = OrderViews({{"A", {"B"}}, {"B", {"A"}}, {"Self", {"Self"}}, {"C", {"NotSent"}},
                                 {"D", {"OnServer", "Table"}}, {"E", {"A"}}},
                                {"A", "B", "Self", "C", "D", "E", "NotSent", "OnServer"}, {"onserver"});
  EXPECT_EQ(order.order, (std::vector<std::string>{"D"}));
  ASSERT_EQ(order.refused.size(), 5u);
  std::string all;
  for (const auto& [name, why] : order.refused) all += name + ": " + why + "\n";
  EXPECT_NE(all.find("A -> B -> A"), std::string::npos) << all;
  EXPECT_NE(all.find("Self: the queries read each other in a circle (Self -> Self)"), std::string::npos) << all;
  EXPECT_NE(all.find("C: it reads the query NotSent, which is neither sent nor on the server"), std::string::npos) << all;
  EXPECT_NE(all.find("E: it reads the query A, which cannot be sent"), std::string::npos) << all;
}

}  // namespace
}  // namespace ferrolink::accesssql
