#pragma once
// Helpers for the updater tests: scratch folders, minisign keys and
// signatures made by Debian's minisign, and an event sink that records.
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/event_sink.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace corvelle::updater::testing {

// The shared test support under the names the updater tests use.
using ScratchFolder = corvelle::testing::TempFolder;
using corvelle::testing::read_file;
using corvelle::testing::write_file;

std::vector<std::byte> to_bytes(std::string_view text);
std::string base64_of_file(const std::filesystem::path& path);

// A key pair made with `minisign -G -W`.
struct MinisignKey {
  std::filesystem::path secret;
  std::filesystem::path public_key;
  std::string pubkey_base64() const { return base64_of_file(public_key); }
};

// POSIX only: minisign and a shell run at test time for the Linux hand-off tests.
#ifndef _WIN32
// Runs a shell command; fails the current test when it exits non-zero.
void run(const std::string& command);

// Made in `folder`.
MinisignKey make_minisign_key(const std::filesystem::path& folder, std::string_view name);

enum class SignatureKind { Prehashed, Legacy };
// Signs `file` with minisign, with minisign's own trusted comment unless one
// is given; returns base64 of the signature file.
std::string sign_file(const MinisignKey& key, const std::filesystem::path& file, SignatureKind kind,
                      const std::string& trusted_comment = "");
#endif

class RecordingSink final : public EventSink {
 public:
  void emit(std::string_view event_name, const nlohmann::json& payload) override;
  std::vector<std::pair<std::string, nlohmann::json>> events() const;
  // Blocks until an event named one of `names` has been emitted; returns it.
  std::string wait_for_any(const std::vector<std::string>& names);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::pair<std::string, nlohmann::json>> m_events;
};

}  // namespace corvelle::updater::testing
