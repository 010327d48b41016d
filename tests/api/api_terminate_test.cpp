// The library's terminate handler: std::terminate inside it ends the host at once, with the C
// runtime's abort code and without a word on any output, since a player has no console to show it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api_host.h"
#include "host_process.h"

namespace zx::test {
namespace {

constexpr char kChildVariable[] = "ZX_TEST_TERMINATE_CHILD";  // set for the child run of this test

// The child: loads the tests' copy of the DLL and calls into its std::terminate; never returns.
TEST(Terminate, Child) {
  if (GetEnvironmentVariableA(kChildVariable, nullptr, 0) == 0) GTEST_SKIP() << "run by Terminate.EndsTheHostQuietly";
  ApiHost host;
  ASSERT_TRUE(host.Load());
  const auto terminate = host.Get<void(__cdecl*)()>("ZxTest_Terminate");
  ASSERT_NE(terminate, nullptr);
  std::printf("calling\n");
  std::fflush(stdout);
  terminate();
  std::printf("returned\n");
}

TEST(Terminate, EndsTheHostQuietly) {
  ASSERT_TRUE(SetEnvironmentVariableA(kChildVariable, "1"));
  const HostRun run = RunProgramWithin("api_terminate_test.exe", "--gtest_filter=Terminate.Child", 30000);
  SetEnvironmentVariableA(kChildVariable, nullptr);
  ASSERT_TRUE(run.finished) << run.output;
  // Everything after the call: nothing, not even the test's own verdict.
  const std::size_t at = run.output.find("calling");
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find_first_not_of("\r\n", at + 7), std::string::npos) << run.output;
  EXPECT_EQ(run.exitCode, 3u) << run.output;
}

}  // namespace
}  // namespace zx::test
