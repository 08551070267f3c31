// The two help messages: exact texts, the picture question and what is
// started through the system shell.
#include <gtest/gtest.h>

#include "shell/kit/error_report.h"
#include "shell/help_messages.h"
#include "shell/kit/maker_addresses.h"
#include "tests/support/test_env.h"

namespace ferrolink {
namespace {

const MakerAddresses kRealAddresses = {"support@quarnel.org", "https://www.quarnel.org/",
                                       "https://www.quarnel.org/contact", "https://www.quarnel.org/sql-client"};

// With the download page configured; without one its line is left out.
QString ExpectedConnectionHelp(const QString& download_page) {
  return "If you cannot establish connection to your MS SQL Server database with this program, please go to: \r\r" +
         (download_page.isEmpty() ? QString() : download_page + "\r\r") +
         "Download and install the EMS SQL Manager 2005 Lite for SQL Server. Try to connect to "
         "the same database (with the same login information you are using here). This will determine if "
         "the login you are using is correct.\r\r"
         "If you are using Microsoft SQL Server Express Edition and connecting locally, you may need to use\r\r"
         "localhost\\SQLEXPRESS\r\r"
         "for example, for Server.";
}

TEST(ConnectionHelp, TextThenPictureQuestionNoStartsNothing) {
  testing::TestEnv env;
  env.script().answerNo();
  ConnectionHelp(env);
  ASSERT_EQ(env.script().shown.size(), 2u);
  EXPECT_EQ(env.script().shown[0].text, ExpectedConnectionHelp(QString()));
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::None);
  EXPECT_EQ(env.script().shown[1].kind, testing::ShownDialog::Question);
  EXPECT_EQ(env.script().shown[1].text, "Would you like to see an image of how I connect locally?");
  EXPECT_EQ(env.script().shown[1].title, "Ferrolink");
  EXPECT_EQ(env.script().shown[1].icon, MessageIcon::None);
  EXPECT_TRUE(env.recorded_shell().opened.isEmpty());

  ScopedMakerAddresses addresses(kRealAddresses);
  env.script().answerNo();
  ConnectionHelp(env);
  ASSERT_EQ(env.script().shown.size(), 4u);
  EXPECT_EQ(env.script().shown[2].text, ExpectedConnectionHelp("https://www.quarnel.org/sql-client"));
}

TEST(ConnectionHelp, YesOpensThePictureEvenWhenItIsAbsent) {
  testing::TestEnv env;
  env.program_folder = "/opt/nowhere";
  env.script().answerYes();
  ConnectionHelp(env);
  EXPECT_EQ(env.recorded_shell().opened, QStringList({"/opt/nowhere/local-connection-example.jpg"}));
  EXPECT_EQ(env.script().shown.size(), 2u);  // nothing of the program's own
}

// A shell that cannot start anything.
class BrokenShell final : public SystemShell {
 public:
  void open(const QString&) override { throw std::runtime_error("No application can open this file"); }
};

TEST(ConnectionHelp, AFailureToStartTheViewerIsReportedAtStep118) {
  testing::TestEnv env;
  env.script().answerYes();
  BrokenShell shell;
  struct ShellEnv : testing::EnvWrapper {
    SystemShell& s;
    ShellEnv(Env& target, SystemShell& sh) : EnvWrapper(target), s(sh) {}
    SystemShell& shell() override { return s; }
  } wrapped(env, shell);
  ConnectionHelp(wrapped);
  const QStringList messages = env.script().messages();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[1], ErrorReportText("No application can open this file", "Form1.PushButton5_Click", 118));
}

TEST(ContactHelp, Sentence) {
  testing::TestEnv env;
  ContactHelp(env);
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].text, "Questions? Please contact Team Quarnel.");
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::None);

  ScopedMakerAddresses addresses(kRealAddresses);
  ContactHelp(env);
  ASSERT_EQ(env.script().shown.size(), 2u);
  EXPECT_EQ(env.script().shown[1].text, "Questions? Please contact Team Quarnel at https://www.quarnel.org/contact");
}

}  // namespace
}  // namespace ferrolink
