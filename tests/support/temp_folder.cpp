#include "support/temp_folder.h"

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/remove_tree.h"

namespace corvelle::testing {

namespace fs = std::filesystem;

namespace {

std::string random_suffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

}  // namespace

TempFolder::TempFolder(TempFolderAccess access, const fs::path& chosen_base) {
  const fs::path base = chosen_base.empty() ? fs::temp_directory_path() : chosen_base;
  // create_directory answers false for a name already taken, so two tests
  // (or two processes) never share a folder.
  for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
    const fs::path candidate = base / ("corvelle-test-" + random_suffix());
    if (fs::create_directory(candidate)) m_path = candidate;
  }
  if (m_path.empty()) throw std::runtime_error("no free temporary folder name under " + base.string());
#ifndef _WIN32
  fs::permissions(m_path, access == TempFolderAccess::AllUsers ? fs::perms::all : fs::perms::owner_all);
#else
  (void)access;
#endif
}

TempFolder::~TempFolder() {
  // The launcher's own remover: it clears read-only parts a test left and
  // never follows a link out of the folder.
  if (!platform::remove_tree(m_path)) {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
}

}  // namespace corvelle::testing
