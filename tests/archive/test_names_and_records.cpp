// The central directory: names, ZIP64 records, and archives refused on opening.
#include <gtest/gtest.h>

#include <ostream>

#include "archive/zip_archive.h"
#include "support/system_text.h"
#include "test_support.h"
#include "zip_builder.h"

namespace corvelle::archive::testing {
namespace {

// Bit 11 of an entry's flags, value 2048, says that the stored name is UTF-8. The cases without it
// expect the bytes to be read as code page 437.
constexpr std::uint16_t kUtf8Flag = 1u << 11;

// stored_name holds the raw header bytes in whatever encoding the case uses, extra goes into the
// central header only, and expected is the UTF-8 name the reader should give.
struct NameCase {
  const char* label;
  std::string stored_name;
  std::uint16_t flags;
  std::string extra;
  std::string expected;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }
};

// In order of precedence, a Unicode path field beats the flag, and the flag beats code page 437. A
// field of unknown version is passed over without an error, so the version 2 field naming
// other.txt leaves plain.txt in place.
std::vector<NameCase> name_cases() {
  // In code page 437, 0x82 is é, 0x80 is Ç, 0xE1 is ß and 0x9C is £. The literal with 0xFF is
  // split before the b because b is a hex digit and would otherwise join the escape. That stray
  // byte turns into U+FFFD, the bytes EF BF BD.
  return {
      {"AsciiWithoutFlag", "bin/Game.exe", 0, "", "bin/Game.exe"},
      {"Cp437Accents", "caf\x82 \x80\xE1\x9C.txt", 0, "", "café Çß£.txt"},
      {"Cp437BoxAndGreek", "\xC9\xCD\xBB \xE3\xEA\xFB", 0, "", "╔═╗ πΩ√"},
      {"Utf8Flag", "café.txt", kUtf8Flag, "", "café.txt"},
      {"Utf8FlagBrokenSequenceReplaced",
       "a\xFF"
       "b",
       kUtf8Flag, "",
       "a\xEF\xBF\xBD"
       "b"},
      {"UnicodePathWins", "caf\x82.txt", 0, unicode_path_extra("caf\x82.txt", "café-日本.txt"),
       "café-日本.txt"},
      {"UnicodePathWinsOverUtf8Flag", "old.txt", kUtf8Flag, unicode_path_extra("old.txt", "new.txt"),
       "new.txt"},
      {"UnknownUnicodePathVersionIgnored", "plain.txt", 0,
       extra_field(0x7075, std::string("\x02", 1) + little_endian(0, 4) + "other.txt"), "plain.txt"},
  };
}

class NameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTest, DecodesStoredName) {
  const NameCase& c = GetParam();
  TempDir dir;
  BuilderEntry entry{.name = c.stored_name, .content = "data", .flags = c.flags, .central_extra = c.extra};
  auto archive = open_bytes(dir, build_zip({entry}));
  ASSERT_TRUE(archive) << archive.error();
  // The name is there as soon as the archive is open; no entry has been checked or read.
  EXPECT_EQ((*archive)->entry(0).name, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, NameTest, ::testing::ValuesIn(name_cases()),
                         [](const auto& test) { return std::string(test.param.label); });

struct RefusedCase {
  const char* label;
  std::string bytes;
  const char* expected;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }
};

// Builds broken archives in two ways: through builder settings that make the headers disagree, and
// by patching finished bytes. Patches rely on fixed ZIP offsets and on the five-letter name a.txt,
// so renaming that entry means changing the numbers below.
std::vector<RefusedCase> refused_cases() {
  const BuilderEntry a{.name = "a.txt", .content = "first entry"};
  const BuilderEntry b{.name = "b.txt", .content = "second entry"};
  BuilderEntry b_on_a = b;
  b_on_a.header_offset = 0;  // both entries claim the same bytes
  BuilderEntry b_inside_a = b;
  // Entry a takes 30 bytes of local header, 5 of name and 11 of data, so it covers bytes 0 to 45
  // and offset 20 falls within it.
  b_inside_a.header_offset = 20;  // starts inside a's local header and data
  BuilderEntry past_directory = a;
  past_directory.stored = std::string(11, 'x');
  // Counted from offset 10, the same 46 bytes end at 56, ten bytes beyond the directory's start at
  // 46.
  past_directory.header_offset = 10;  // shifted onto the central directory
  BuilderEntry zip64_without_field = a;
  zip64_without_field.zip64 = true;
  const std::string zip64_archive = build_zip({zip64_without_field});
  // Drop the ZIP64 field from the central header: sizes stay saturated.
  std::string stripped = zip64_archive;
  const auto header = stripped.find("PK\x01\x02");
  // The extra field's length sits 30 bytes into a central header. It is set to 0 first, so that
  // the header agrees with the removal that follows.
  stripped.replace(header + 30, 2, little_endian(0, 2));
  // Skips the 46 fixed bytes and the 5-byte name, then removes 28 bytes: a 4-byte field header and
  // three 8-byte values.
  stripped.erase(header + 46 + 5, 28);
  const auto end = stripped.find("PK\x05\x06");
  // Directory size in the end record, now 51 instead of 79. Left alone, it would no longer match
  // the directory, and the archive could be refused for that instead. The end record is searched
  // for after the removal because it moved 28 bytes forward.
  stripped.replace(end + 12, 4, little_endian(46 + 5, 4));

  // The field carries the checksum of cafe.txt, but the stored name has 0x82 in place of the e.
  // Unlike an unknown version, a wrong checksum refuses the archive.
  std::string bad_unicode_name = build_zip({BuilderEntry{
      .name = "caf\x82.txt", .content = "x", .central_extra = unicode_path_extra("cafe.txt", "café.txt")}});

  std::string directory_past_end = build_zip({a});
  // Without a comment the end record is the last 22 bytes, and the directory offset starts 6 bytes
  // before the end. 0x7FFFFFFF is far past this small file yet differs from 0xFFFFFFFF, which
  // would point to ZIP64 records.
  directory_past_end.replace(directory_past_end.size() - 6, 4, little_endian(0x7FFFFFFF, 4));

  // The 60-byte cut ends inside the second local header, so no end record is left. The count of
  // 2000 cannot fit because a central header takes at least 46 bytes and this directory has 51.
  return {
      {"HtmlNotFoundPage", "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>\n",
       "invalid Zip archive: Could not find central directory end"},
      {"EmptyFile", "", "invalid Zip archive: Could not find central directory end"},
      {"CutInHalf", build_zip({a, b}).substr(0, 60),
       "invalid Zip archive: Could not find central directory end"},
      {"UnicodePathChecksumMismatch", bad_unicode_name,
       "invalid Zip archive: Unicode path checksum does not match the stored name"},
      {"SameLocalHeaderTwice", build_zip({a, b_on_a}), "invalid Zip archive: Entries overlap"},
      {"DataOverlapsNextHeader", build_zip({a, b_inside_a}), "invalid Zip archive: Entries overlap"},
      {"DataRunsIntoCentralDirectory", build_zip({past_directory}),
       "invalid Zip archive: Entry data lies past the central directory"},
      {"SecondDisk", build_zip({a}, {.disk_number = 1}),
       "invalid Zip archive: Archives spanning several disks are not supported"},
      {"EntryCountBeyondDirectory", build_zip({a}, {.entry_count = 2000}),
       "invalid Zip archive: Entry count does not fit the central directory"},
      {"DirectoryOffsetPastEnd", directory_past_end,
       "invalid Zip archive: Central directory lies outside the file"},
      {"Zip64SizesWithoutField", stripped,
       "invalid Zip archive: ZIP64 extra field is missing a size or offset"},
  };
}

class RefusedArchiveTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArchiveTest, OpenFailsWithItsText) {
  TempDir dir;
  auto archive = open_bytes(dir, GetParam().bytes);
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Refused, RefusedArchiveTest, ::testing::ValuesIn(refused_cases()),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(ArchiveOpen, MissingFileIsAnIoError) {
  TempDir dir;
  // Calls open directly, since open_bytes would create the file first.
  auto archive = ZipArchive::open(dir.path() / "absent.zip");
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error(),
            "i/o error: " + corvelle::testing::os_error_text(corvelle::testing::OsError::FileNotFound));
}

TEST(ArchiveOpen, EmptyArchiveHasNoEntries) {
  TempDir dir;
  // An archive without entries is valid, unlike the file of zero bytes among the refused cases.
  auto archive = open_bytes(dir, build_zip({}));
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ((*archive)->entry_count(), 0u);
}

TEST(ArchiveOpen, Zip64RecordsAndFieldsAreRead) {
  TempDir dir;
  // 70,000 bytes would fit the ordinary 32-bit fields; it is the zip64 setting that moves the
  // sizes and offsets into the extra field.
  const std::string content(70000, 'z');
  BuilderEntry first{.name = "first.bin", .content = content, .zip64 = true};
  BuilderEntry second{.name = "second.txt", .content = "after", .zip64 = true};
  auto archive = open_bytes(dir, build_zip({first, second}, {.zip64_end = true}));
  ASSERT_TRUE(archive) << archive.error();
  ASSERT_EQ((*archive)->entry_count(), 2u);
  EXPECT_EQ((*archive)->entry(0).uncompressed_size, content.size());
  // value_or turns a failed read into a plain mismatch with "?" instead of reaching into a missing
  // value.
  EXPECT_EQ(read_all(**archive, 0).value_or("?"), content);
  EXPECT_EQ(read_all(**archive, 1).value_or("?"), "after");
}

// A comment may hold bytes that look like an end record; the real one is last.
TEST(ArchiveOpen, PrefixAndCommentDoNotConfuseTheEndSearch) {
  TempDir dir;
  BuilderEntry entry{.name = "a.txt", .content = "abc"};
  std::string bytes = build_zip({entry});
  const std::string comment = "PK\x05\x06 fake end record in a comment";
  // The comment length is the last two bytes of an end record without a comment. It must equal
  // what is appended, here 33 bytes.
  bytes.replace(bytes.size() - 2, 2, little_endian(comment.size(), 2));
  // A search from the end meets the fake signature first. Enough bytes follow it for a full
  // 22-byte record, but read as one, it would claim a comment of 26,912 bytes with only 11 left.
  bytes += comment;
  auto archive = open_bytes(dir, bytes);
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(read_all(**archive, 0).value_or("?"), "abc");
}

// The high byte of made_by names the system that wrote the entry, and the upper 16 bits of
// external_attributes hold a Unix mode when that system is Unix.
struct PermissionCase {
  const char* label;
  std::uint16_t made_by;
  std::uint32_t external_attributes;
  std::uint32_t expected;
  friend void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.label; }
};

// Only the nine permission bits survive: 0107755 loses its file type, set-id and sticky bits and
// gives 0755. The low attribute bit in the read-only case changes nothing. With host 10 even a
// complete Unix mode in the high bits is ignored.
constexpr PermissionCase kPermissionCases[] = {
    {"UnixExecutable", 3u << 8 | 30, 0100755u << 16, 0755},
    {"UnixSetIdAndStickyDropped", 3u << 8 | 30, 0107755u << 16, 0755},
    {"UnixReadOnly", 3u << 8 | 30, (0100444u << 16) | 0x01, 0444},
    {"MadeOnWindows", 0u << 8 | 20, 0x20, 0},
    {"MadeOnWindowsWithHighBits", 10u << 8 | 20, 0100755u << 16, 0},
};

class PermissionTest : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionTest, UnixBitsOnlyFromUnix) {
  const PermissionCase& c = GetParam();
  TempDir dir;
  BuilderEntry entry{.name = "run.sh",
                     .content = "#!/bin/sh\n",
                     .made_by = c.made_by,
                     .external_attributes = c.external_attributes};
  auto archive = open_bytes(dir, build_zip({entry}));
  ASSERT_TRUE(archive) << archive.error();
  // 0 is the answer for entries not made on Unix, so a caller must take it as "no permissions
  // recorded" and not as a mode to apply.
  EXPECT_EQ((*archive)->entry(0).unix_permissions(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Permissions, PermissionTest, ::testing::ValuesIn(kPermissionCases),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace corvelle::archive::testing
