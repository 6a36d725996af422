#pragma once
// A small game archive for the tests that drive corvelle-cli serve, made by
// Python's zipfile: an executable holding `exe_text` and, beside it, a 1 MiB
// pack of random bytes, so that a paced download takes a few seconds.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace corvelle::testing {

// The archive's bytes, written to `archive`; empty when Python failed.
inline std::string python_zipped_game(const std::filesystem::path& archive, const std::string& exe,
                                      const std::string& exe_text, const std::string& pack) {
  const std::string make = "python3 -c \"import os, zipfile; z = zipfile.ZipFile('" + archive.string() +
                           "', 'w'); z.writestr('" + exe + "', '" + exe_text + "'); z.writestr('" + pack +
                           "', os.urandom(1 << 20)); z.close()\"";
  if (std::system(make.c_str()) != 0) return {};
  return read_file(archive);
}

}  // namespace corvelle::testing
