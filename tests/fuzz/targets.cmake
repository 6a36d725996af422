# Every libFuzzer target: its test, its limits, its sources and what it links.
# Read twice: by targets/CMakeLists.txt, the clang build that makes the
# binaries, and by CMakeLists.txt beside this file, which registers the brief
# runs with CTest and lists the targets for bench/fuzz.sh. Each side defines
# corvelle_fuzz_target() for its own half.
#
# Limits default to -rss_limit_mb=256 -timeout=2 (a reader of outside input
# that needs more than 256 MiB or 2 s for a few kilobytes has a fault worth a
# test) and to libFuzzer's own longest input: the longest seed, at least 4 KiB.

# A call's text, as the page's bridge and `corvelle-cli serve` read it. Long
# lines are allowed: nesting that costs more than its length is what to find.
corvelle_fuzz_target(fuzz_call_text TEST commands_fuzz_call_text MAX_LEN 65536
  SOURCES fuzz_call_text.cpp LINK fz_commands)

# installed.json and the file index beside it (files a player may edit).
corvelle_fuzz_target(fuzz_registry TEST library_fuzz_registry
  SOURCES fuzz_registry.cpp LINK fz_library)

# A 206 answer's Content-Range and a multipart/byteranges body, fed in pieces.
corvelle_fuzz_target(fuzz_byteranges TEST ranges_fuzz_byteranges
  SOURCES fuzz_byteranges.cpp LINK fz_ranges)

# The update document (launcher/latest.json) as the self-updater reads it.
corvelle_fuzz_target(fuzz_update_document TEST updater_fuzz_update_document
  SOURCES fuzz_update_document.cpp LINK fz_updater)

# Minisign public key and signature files, checked against a few bytes.
corvelle_fuzz_target(fuzz_minisign TEST updater_fuzz_minisign
  SOURCES fuzz_minisign.cpp LINK fz_updater)

# A ZIP archive's end records and directory read from its remote tail, grown
# the way the release engine grows it, against the same archive read whole.
corvelle_fuzz_target(fuzz_zip_tail TEST release_fuzz_zip_tail
  SOURCES fuzz_zip_tail.cpp LINK fz_archive)

# Any bytes opened as an archive file, every entry checked and read. Its
# decoders allocate their windows and dictionaries per entry and a long entry
# inflates slowly under the sanitizers: it has wider limits.
corvelle_fuzz_target(fuzz_zip_reader TEST archive_fuzz_zip_reader RSS_LIMIT_MB 1024 TIMEOUT 10
  SOURCES fuzz_zip_reader.cpp LINK fz_archive)
