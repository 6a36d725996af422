/*
 * Passes input chunks to the output unchanged until none remain or one fails.
 */
#include "archive/internal/codecs.h"

namespace corvelle::archive {

Status copy_stored(EntryInput& input, EntryOutput& output) {
  while (input.remaining() > 0) {
    auto chunk = TRY(input.next());
    TRY(output.put(chunk));
  }
  return {};
}

}  // namespace corvelle::archive
