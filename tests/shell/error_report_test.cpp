#include "shell/kit/error_report.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/kit/maker_addresses.h"
#include "tests/support/test_env.h"

namespace ferrolink {
namespace {

// Addresses that count as real, for the texts that show them.
const MakerAddresses kRealAddresses = {"support@quarnel.org", "https://www.quarnel.org/",
                                       "https://www.quarnel.org/contact", "https://www.quarnel.org/sql-client"};

TEST(ErrorReport, TextIsByteForByte) {
  ScopedMakerAddresses addresses(kRealAddresses);
  const QString kSupportEmail = Addresses().support_email;
  ASSERT_EQ(kSupportEmail, "support@quarnel.org");
  EXPECT_EQ(ErrorReportText("Boom", "Form1.PushButton2_Click", 104),
            QString("Boom\r\nin Duvexa11/7/2013.Form1.PushButton2_Click at line 104\r\r"
                    "Please email screenshot of this message to ") + kSupportEmail);
  EXPECT_EQ(ErrorReportText("X", "Form2.PushButton12_Click", 100, ReportStamp::Undated),
            QString("X\r\nin Duvexa.Form2.PushButton12_Click at line 100\r\r"
                    "Please email screenshot of this message to ") + kSupportEmail);
  EXPECT_TRUE(ErrorReportText("X", "Form2.PushButton4_Click", 110, ReportStamp::Dated, QString("INSERT"))
                  .endsWith(kSupportEmail + "\r\rsql: INSERT"));
}

TEST(ErrorReport, WithoutASupportAddressTheSentenceIsLeftOut) {
  ScopedMakerAddresses none(MakerAddresses{});
  EXPECT_EQ(ErrorReportText("Boom", "Form1.PushButton2_Click", 104),
            "Boom\r\nin Duvexa11/7/2013.Form1.PushButton2_Click at line 104\r\r");
  EXPECT_EQ(ErrorReportText("X", "Form2.PushButton4_Click", 110, ReportStamp::Dated, QString("INSERT")),
            "X\r\nin Duvexa11/7/2013.Form2.PushButton4_Click at line 110\r\rsql: INSERT");
}

TEST(MakerAddresses, OnlyRealAddressesAreInUse) {
  for (const char* real : {"support@quarnel.org", "https://www.quarnel.org/contact", "http://quarnel.co.uk"})
    EXPECT_TRUE(IsRealAddress(real)) << real;
  for (const char* placeholder :
       {"", "  ", "support@ferrolink.example", "https://www.ferrolink.example/", "http://example/x",
        "https://download.ferrolink.invalid/x", "mail@host.test", "http://localhost:8080/", "nohost"})
    EXPECT_FALSE(IsRealAddress(placeholder)) << placeholder;
  // Placeholders never reach the program, whoever configures them.
  ScopedMakerAddresses set({"support@ferrolink.example", "https://www.quarnel.org/", "", "x"});
  EXPECT_EQ(Addresses().support_email, "");
  EXPECT_EQ(Addresses().home_page, "https://www.quarnel.org/");
  EXPECT_EQ(Addresses().client_tool_download, "");
}

TEST(MakerAddresses, NoneConfiguredAndNoPlaceholderInTheProgram) {
  // As built, the program shows and opens no address of its maker.
  const MakerAddresses& a = Addresses();
  for (const QString& s : {a.support_email, a.home_page, a.contact_page, a.client_tool_download})
    EXPECT_FALSE(s.contains(".example")) << s.toStdString();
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
