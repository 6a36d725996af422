/*
 * Runs the minisign tool through a shell to produce real key files and signatures, and records
 * events so tests can inspect them or wait for one. Key making and signing both go through run,
 * and sign_file writes the signature beside the signed file before returning it as base64. One
 * mutex covers the event list for emitter, reader and waiter, so a test can wait on one thread
 * while the updater emits from another.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "updater/internal/base64.h"

namespace corvelle::updater::testing {
namespace fs = std::filesystem;

std::vector<std::byte> to_bytes(std::string_view text) {
  const auto* data = reinterpret_cast<const std::byte*>(text.data());
  return {data, data + text.size()};
}

std::string base64_of_file(const fs::path& path) { return encode_base64(read_file(path)); }

// POSIX only: minisign and a shell run at test time for the Linux hand-off tests.
#ifndef _WIN32
void run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  // A fatal assertion leaves only run: the test is marked failed, but the caller carries on.
  ASSERT_EQ(status, 0) << command;
}

MinisignKey make_minisign_key(const fs::path& folder, std::string_view name) {
  MinisignKey key{folder / (std::string(name) + ".key"), folder / (std::string(name) + ".pub")};
  run("minisign -G -W -f -p '" + key.public_key.string() + "' -s '" + key.secret.string() + "'");
  return key;
}

std::string sign_file(const MinisignKey& key, const fs::path& file, SignatureKind kind,
                      const std::string& trusted_comment) {
  fs::path signature = file.string() + ".minisig";
  const std::string comment = trusted_comment.empty() ? "" : " -t '" + trusted_comment + "'";
  run(std::string("minisign -S ") + (kind == SignatureKind::Legacy ? "-l " : "") + "-s '" +
      key.secret.string() + "' -x '" + signature.string() + "' -m '" + file.string() + "'" + comment);
  return base64_of_file(signature);
}
#endif

void RecordingSink::emit(std::string_view event_name, const nlohmann::json& payload) {
  std::lock_guard lock(m_mutex);
  m_events.emplace_back(std::string(event_name), payload);
  m_changed.notify_all();
}

std::vector<std::pair<std::string, nlohmann::json>> RecordingSink::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::string RecordingSink::wait_for_any(const std::vector<std::string>& names) {
  std::unique_lock lock(m_mutex);
  std::string seen;
  // The predicate is tested before the first sleep, so an event emitted before the call counts
  // too.
  m_changed.wait(lock, [&] {
    for (const auto& [event, payload] : m_events)
      for (const auto& name : names)
        if (event == name) {
          seen = name;
          return true;
        }
    return false;
  });
  return seen;
}

}  // namespace corvelle::updater::testing
