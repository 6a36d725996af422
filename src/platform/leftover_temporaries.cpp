/*
 * Sweeps the target's folder for regular files whose names start with "." plus the target's name
 * plus "." and end in ".tmp", and deletes them. File system errors are dropped: one on the listing
 * ends the sweep, one on an entry skips it.
 */
#include <string>

#include "platform/file_io.h"
#include "platform/utf8_path.h"

namespace corvelle::platform {

// replace_file_durably names its temporary file ".<name>.<process>.<n>.tmp"
// beside the target, on every platform.
void remove_leftover_temporaries(const std::filesystem::path& target) {
  const std::string prefix = "." + utf8_from_path(target.filename()) + ".";
  std::error_code error;
  std::filesystem::directory_iterator it(target.parent_path(), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = utf8_from_path(it->path().filename());
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace corvelle::platform
