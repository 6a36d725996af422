#pragma once
// An exclusive advisory lock on a lock file, held for the object's lifetime.
// It keeps separate processes (the launcher and corvelle-cli) from
// interleaving their read-change-write of a shared file.
#include <cstdint>
#include <filesystem>

#include "common/result.h"

namespace corvelle::platform {

class FileLock {
 public:
  // Creates the lock file when missing and waits until the lock is ours.
  static Result<FileLock> acquire_exclusive(const std::filesystem::path& lock_file);

  FileLock(FileLock&& other) noexcept : m_handle(other.m_handle) { other.m_handle = kNoHandle; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  explicit FileLock(std::intptr_t handle) : m_handle(handle) {}
  std::intptr_t m_handle;
};

}  // namespace corvelle::platform
