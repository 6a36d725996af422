#pragma once
#include "archive/internal/entry_stream.h"

namespace corvelle::archive {

// Decodes a Deflate64 stream (ZIP method 9) from `input` into `output`.
Status inflate64(EntryInput& input, EntryOutput& output);

}  // namespace corvelle::archive
