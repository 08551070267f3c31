#include "shell/kit/error_report.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/test_env.h"

namespace ferrolink {
namespace {

TEST(ErrorReport, TextIsByteForByte) {
  EXPECT_EQ(ErrorReportText("Boom", "Form1.PushButton2_Click", 104),
            QString("Boom\r\nin Duvexa11/7/2013.Form1.PushButton2_Click at line 104\r\r"
                    "Please email screenshot of this message to ") + kSupportEmail);
  EXPECT_EQ(ErrorReportText("X", "Form2.PushButton12_Click", 100, ReportStamp::Undated),
            QString("X\r\nin Duvexa.Form2.PushButton12_Click at line 100\r\r"
                    "Please email screenshot of this message to ") + kSupportEmail);
  EXPECT_TRUE(ErrorReportText("X", "Form2.PushButton4_Click", 110, ReportStamp::Dated, QString("INSERT"))
                  .endsWith(kSupportEmail + "\r\rsql: INSERT"));
}

TEST(ErrorTrap, ReportsEachFailureInStepOrderAndResumes) {
  testing::TestEnv env;
  ErrorTrap trap(env, "Form1.Form_Load");
  std::vector<int> ran;
  trap.step(100, [&] { throw std::runtime_error("first"); });
  trap.step(102, [&] { ran.push_back(102); });
  trap.step(104, [&] { throw std::runtime_error("second"); });
  ASSERT_EQ(env.script().shown.size(), 2u);
  EXPECT_TRUE(env.script().shown[0].text.contains("at line 100"));
  EXPECT_TRUE(env.script().shown[1].text.startsWith("second\r\n"));
  EXPECT_EQ(env.script().shown[1].title, "Application Error");
  EXPECT_EQ(env.script().shown[1].icon, MessageIcon::Warning);
  EXPECT_EQ(ran, std::vector<int>{102});
}

TEST(ErrorTrap, FailedConditionEntersBranchFailedLoopTestEndsLoop) {
  testing::TestEnv env;
  ErrorTrap trap(env, "MSSQL.AddTablesToMSSQLListbox");
  EXPECT_TRUE(trap.test(146, []() -> bool { throw std::runtime_error("x"); }));
  int iterations = 0;
  while (trap.loopTest(116, []() -> bool { throw std::runtime_error("closed"); })) ++iterations;
  EXPECT_EQ(iterations, 0);
  EXPECT_EQ(trap.reportCount(), 2);
}

}  // namespace
}  // namespace ferrolink
