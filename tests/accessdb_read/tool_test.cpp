// The engine's command-line tool: usage, the read commands and their exit
// codes and error output.
#include <gtest/gtest.h>

#include "read_test_support.h"

using namespace accessdb_read_test;

namespace {

std::string Tool(const std::string& args, int* status) {
  return RunCommand(std::string(FERROLINK_BINARY_DIR) + "/ferrolink-access " + args + " 2>&1", status);
}

}  // namespace

TEST(AccessdbReadTool, HelpListsTheReadCommands) {
  int status = 0;
  const std::string out = Tool("--help", &status);
  EXPECT_EQ(status, 0);
  for (const char* c : {"tables FILE [--all]", "schema FILE [TABLE]", "export FILE TABLE", "check FILE", "--password P"})
    EXPECT_NE(out.find(c), std::string::npos) << c;
}

TEST(AccessdbReadTool, TablesSchemaAndExport) {
  int status = 0;
  const std::string file = ShellQuote(SharedData("V2000/indexTestV2000.mdb"));
  EXPECT_EQ(Tool("tables " + file, &status), "TABLE\tTable1\nTABLE\tTable2\nTABLE\tTable3\n");
  EXPECT_EQ(status, 0);
  EXPECT_NE(Tool("tables " + file + " --all", &status).find("SYSTEM TABLE\tMSysObjects\n"), std::string::npos);

  const std::string schema = Tool("schema " + ShellQuote(SharedData("V2000/testV2000.mdb")) + " Table1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(schema.find("A\tText\t50\t202\n"), std::string::npos) << schema;
  EXPECT_NE(schema.find("H\tCurrency\t8\t6\tDEFAULT 0\n"), std::string::npos) << schema;  // Access's own default

  const std::string csv = Tool("export " + ShellQuote(SharedData("V2000/compIndexTestV2000.mdb")) + " Table1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n') + 1) + 1),
            "\"CD_AGENTE\",\"RS_AGENTE\",\"DC_AGENTE\"\n19,\"abc\",\"def\"\n");
}

TEST(AccessdbReadTool, CheckPassesOnEverySample) {
  for (const auto& f : AllSampleFiles()) {
    int status = 0;
    const std::string out = Tool("check " + ShellQuote(f), &status);
    EXPECT_EQ(status, 0) << f << ": " << out;
  }
}

TEST(AccessdbReadTool, ErrorsGoToStderrWithNonZeroExit) {
  int status = 0;
  std::string out = Tool("tables /nonexistent/x.mdb", &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(out, "ferrolink-access: Could not find file '/nonexistent/x.mdb'.\n");
  out = Tool("schema " + ShellQuote(SharedData("V2000/testV2000.mdb")) + " Nope", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("cannot find the input table or query 'Nope'"), std::string::npos);
  Tool("frobnicate x", &status);
  EXPECT_NE(status, 0);
  Tool("", &status);
  EXPECT_NE(status, 0);
}
