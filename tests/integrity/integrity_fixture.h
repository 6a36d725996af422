#pragma once
// A release installed through the real install_game from the range server:
// a small game with one large file between its small ones, so that a repair
// that fetches only what it needs is plain to see in the server's count.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/event_sink.h"
#include "installer/install_game.h"
#include "support/data_folder.h"
#include "support/files.h"
#include "support/range_server.h"
#include "support/recording_sink.h"
#include "support/temp_folder.h"

namespace corvelle::integrity::testing {

using corvelle::testing::RecordingSink;

// Entry name (below the top folder "Game") -> content, in archive order.
using ReleaseFiles = std::vector<std::pair<std::string, std::string>>;

// run.sh, data/a.txt, data/big.pak (4 MiB of noise), data/b.txt, levels/l1.dat.
ReleaseFiles demo_release();

// A ZIP of `files` under the top folder "Game/", written by Python's zipfile.
std::string make_release_archive(const std::filesystem::path& scratch, const ReleaseFiles& files);

class IntegrityTest : public ::testing::Test {
 protected:
  void SetUp() override;

  release::Manifest manifest(const std::string& version = "1.0.0") const {
    return {"demo", version, "Game/run.sh", m_server.url(), std::nullopt};
  }
  std::filesystem::path game() const { return m_home.games() / "demo"; }
  std::filesystem::path file(const std::string& relative) const { return game() / relative; }

  // Flips one byte of data/a.txt, cuts levels/l1.dat short, deletes data/b.txt
  // and adds a file of the player's own (saves/slot1.sav).
  void damage_three_files();

  corvelle::testing::TempDataFolder m_home;
  corvelle::testing::TempFolder m_scratch;
  corvelle::testing::RangeServer m_server;
  RecordingSink m_events;
  ReleaseFiles m_files;
  std::string m_archive;
};

}  // namespace corvelle::integrity::testing
