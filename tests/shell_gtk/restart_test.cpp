#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_temp.path();
    // A copy, so that replacing "the launcher" never touches the build output.
    m_probe = m_dir / "CorvelleLauncher";
    fs::copy_file(CORVELLE_RESTART_PROBE, m_probe);
    m_fifo = m_dir / "report";
    ASSERT_EQ(::mkfifo(m_fifo.c_str(), 0600), 0);
    // Read and write ends in one: opening never blocks, and a report written
    // by a process we cannot wait for is read as soon as it arrives.
    m_reports = ::open(m_fifo.c_str(), O_RDWR);
    ASSERT_GE(m_reports, 0);
  }

  void TearDown() override { ::close(m_reports); }

  int run_probe(const std::string& extra_env) {
    const std::string command = "env -u CORVELLE_PROBE_GENERATION CORVELLE_PROBE_FIFO='" + m_fifo.string() +
                                "' " + extra_env + " '" + m_probe.string() + "'";
    return std::system(command.c_str());
  }

  std::string next_report() {
    std::string line;
    char c = 0;
    while (::read(m_reports, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  corvelle::testing::TempFolder m_temp;
  fs::path m_dir;
  fs::path m_probe;
  fs::path m_fifo;
  int m_reports = -1;
};

TEST_F(RestartTest, StartsTheSameExecutableAgain) {
  ASSERT_EQ(run_probe(""), 0);
  EXPECT_EQ(next_report(), "restarted " + m_probe.string());
}

// After a self-update the running file has been replaced; the restart must
// start the new release, not the old one still mapped in memory.
TEST_F(RestartTest, StartsTheReleaseThatReplacedTheRunningFile) {
  const fs::path release = m_dir / "new-release";
  {
    std::ofstream script(release);
    script << "#!/bin/sh\necho \"new release\" > \"$CORVELLE_PROBE_FIFO\"\n";
  }
  fs::permissions(release, fs::perms::owner_all);
  ASSERT_EQ(run_probe("CORVELLE_PROBE_REPLACEMENT='" + release.string() + "'"), 0);
  EXPECT_EQ(next_report(), "new release");
}

}  // namespace
