// The tool reads a file that a program holds open through the facade's direct access.
#include <gtest/gtest.h>

#include "CliRun.h"
#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace {

TEST(CliReadsHeldFiles, InfoAndVerifyReadAFileWhileAHandleIsOpen) {
  const std::string file = testsupport::TempDir("cli_held") + "/file.pdf";
  testsupport::WriteFile(file, testsupport::ReadFile(testsupport::DataPath("da_classic.pdf")));
  TNorvex holder;
  const int32_t handle = holder.DAOpenFile(file, "");
  ASSERT_NE(handle, 0);
  const clitest::Result info = clitest::Cli({"info", file, "--json"});
  EXPECT_EQ(info.Status, 0) << info.Err;
  EXPECT_NE(info.Out.find("\"pages\": 2"), std::string::npos) << info.Out;
  EXPECT_EQ(clitest::Cli({"is-encrypted", file}).Status, 7);
  EXPECT_EQ(holder.DAGetPageCount(handle), 2);
  EXPECT_EQ(holder.DACloseFile(handle), 1);
}

}  // namespace
