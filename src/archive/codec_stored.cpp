#include "archive/codecs.h"

namespace corvelle::archive {

Status copy_stored(EntryInput& input, EntryOutput& output) {
  while (input.remaining() > 0) {
    auto chunk = TRY(input.next());
    if (auto put = output.put(chunk); !put) return put;
  }
  return {};
}

}  // namespace corvelle::archive
