#pragma once
// repair_game: puts back the files of an installed release that verify finds
// damaged or missing. Only their entries are fetched, by byte ranges of the
// archive the manifest names (its end first, for the central directory);
// where ranges do not serve, the whole archive. Each entry's CRC-32 is
// checked while it is written to a temporary file, which then replaces the
// damaged file by a rename.
#include "common/event_sink.h"
#include "common/result.h"
#include "installer/install_game.h"

namespace corvelle::integrity {

// The manifest must describe the installed version. `may_change` is asked
// right before the first file is put back (see ChangeGuard).
Status repair_game(const release::Manifest& manifest, EventSink& events,
                   const installer::ChangeGuard& may_change = {});

}  // namespace corvelle::integrity
