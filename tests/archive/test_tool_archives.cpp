// Archives written by the tools players' archives come from: Info-ZIP zip,
// 7-Zip and Python's zipfile, made from the same files at build time on the
// build machine (make_tool_archives.py), so that the Windows build of these
// tests reads them too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <thread>

#include "archive/zip_archive.h"
#include "support/files.h"
#include "test_support.h"

namespace corvelle::archive::testing {
namespace {

std::filesystem::path fixture(std::string_view name) {
  return corvelle::testing::utf8_path(CORVELLE_ARCHIVE_FIXTURES) / corvelle::testing::utf8_path(name);
}

// The files the tools were given: large.bin is `large_size` bytes, larger
// than the reader decodes whole for the Deflate case (so zlib streams it) and
// smaller elsewhere to keep the slow encoders quick.
std::map<std::string, std::string> source_files(std::size_t large_size = 600000) {
  const std::filesystem::path folder = fixture("sources-" + std::to_string(large_size));
  std::map<std::string, std::string> files;
  for (const char* name : {"hello.txt", "empty.txt", "sub/notes.txt", "large.bin"}) {
    files[name] = read_file(folder / name);
  }
  return files;
}

// The label names the archive; the tool and its options are in make_tool_archives.py.
struct ToolCase {
  const char* label;
  std::uint16_t large_method;
  std::size_t large_size = 600000;
  friend void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.label; }
};

constexpr ToolCase kToolCases[] = {
    {"InfoZipDeflate", 8, 5u << 20},  // zip -r
    {"InfoZipStored", 0},             // zip -0
    {"InfoZipForcedZip64", 8},        // zip -fz
    {"SevenZipDeflate64", 9},         // 7z -mm=Deflate64
    {"SevenZipBzip2", 12},
    {"SevenZipLzma", 14},
    {"PythonStored", 0},
    {"PythonDeflate", 8},
    {"PythonBzip2", 12},
    {"PythonLzma", 14},
    {"PythonForcedZip64", 8},
};

class ToolArchiveTest : public ::testing::TestWithParam<ToolCase> {
 protected:
  std::filesystem::path make_archive(const ToolCase& tool) {
    return fixture(std::string(tool.label) + ".zip");
  }
  const std::map<std::string, std::string> m_files = source_files(GetParam().large_size);
};

TEST_P(ToolArchiveTest, EveryFileComesBackByteForByte) {
  const ToolCase& tool = GetParam();
  auto archive = ZipArchive::open(make_archive(tool));
  ASSERT_TRUE(archive) << archive.error();

  std::map<std::string, std::string> found;
  for (std::size_t i = 0; i < (*archive)->entry_count(); ++i) {
    const ZipEntryInfo& info = (*archive)->entry(i);
    ASSERT_TRUE((*archive)->check_entry(i)) << info.name;
    auto data = read_all(**archive, i);
    ASSERT_TRUE(data) << info.name << ": " << data.error();
    if (info.is_directory_name()) {
      EXPECT_EQ(*data, "") << info.name;
      continue;
    }
    if (info.name == "large.bin") {
      EXPECT_EQ(info.method, tool.large_method);
    }
    found[info.name] = std::move(*data);
  }
  ASSERT_EQ(found.size(), m_files.size());
  for (const auto& [name, bytes] : m_files) {
    ASSERT_TRUE(found.count(name)) << name;
    EXPECT_TRUE(found[name] == bytes) << name << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolArchiveTest, ::testing::ValuesIn(kToolCases),
                         [](const auto& test) { return std::string(test.param.label); });

// Each thread has its own ZipArchive on the same file, as the installer runs them.
TEST(ToolArchive, ThreadsReadTheSameFileIndependently) {
  const auto files = source_files();
  const auto file = fixture("ThreadsSevenZipDeflate64.zip");  // hello.txt sub large.bin

  std::string results[2];
  std::thread workers[2];
  for (int t = 0; t < 2; ++t) {
    workers[t] = std::thread([&file, &files, &result = results[t]] {
      auto archive = ZipArchive::open(file);
      if (!archive) return void(result = archive.error());
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < (*archive)->entry_count(); ++i) {
          auto data = read_all(**archive, i);
          if (!data) return void(result = data.error());
          const auto& name = (*archive)->entry(i).name;
          if (files.count(name) && *data != files.at(name)) return void(result = name + " differs");
        }
      }
      result = "ok";
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(results[0], "ok");
  EXPECT_EQ(results[1], "ok");
}

// Streamed from a pipe, Info-ZIP cannot go back to fill in the sizes: the
// entry has a data descriptor (bit 3) after its data and ZIP64 fields.
TEST(ToolArchive, InfoZipStreamWithDataDescriptor) {
  // zip -q out.zip in.bin && cat in.bin | zip -q out.zip -
  const std::string data = read_file(fixture("stream/in.bin"));
  ASSERT_EQ(data.size(), 300000u);
  auto archive = ZipArchive::open(fixture("InfoZipStream.zip"));
  ASSERT_TRUE(archive) << archive.error();
  ASSERT_EQ((*archive)->entry_count(), 2u);
  EXPECT_EQ((*archive)->entry(1).name, "-");
  for (std::size_t i = 0; i < 2; ++i) {
    auto read = read_all(**archive, i);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(*read == data);
  }
}

// Info-ZIP on Linux stores a file name's bytes as they are, unmarked, so the
// reader takes them as code page 437. Every byte from 0x80 to 0xFF must come
// out as Python's zipfile decodes it.
TEST(ToolArchive, UnmarkedNamesDecodeAsCodePage437LikePython) {
  // Files named n + bytes 0x80..0xFF, zipped by `zip -q out.zip n*`; the
  // expected names are what Python's zipfile decoded from the same archive.
  const std::string expected = read_file(fixture("InfoZipCp437-names.txt"));
  auto archive = ZipArchive::open(fixture("InfoZipCp437.zip"));
  ASSERT_TRUE(archive) << archive.error();
  ASSERT_EQ((*archive)->entry_count(), 4u);
  std::string names;
  for (std::size_t i = 0; i < (*archive)->entry_count(); ++i) names += (*archive)->entry(i).name + "\n";
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace corvelle::archive::testing

namespace corvelle::archive::testing {
namespace {

// POSIX only for now: the prefixed archives are still made by shell tools at
// test time (moving them into make_tool_archives.py is pending).
#ifndef _WIN32
constexpr const char* kPythonWriter = R"(import sys, zipfile
methods = {"stored": zipfile.ZIP_STORED, "deflate": zipfile.ZIP_DEFLATED,
           "bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA}
method, zip64 = sys.argv[1], sys.argv[2] == "zip64"
with zipfile.ZipFile("out.zip", "w", methods[method]) as z:
    z.writestr(zipfile.ZipInfo("sub/"), b"")
    for name in ["hello.txt", "empty.txt", "sub/notes.txt", "large.bin"]:
        with open(name, "rb") as src, z.open(name, "w", force_zip64=zip64) as dst:
            dst.write(src.read())
)";

// Runs a shell command in `dir`; true when it exits 0.
bool run_in(const std::filesystem::path& dir, const std::string& command) {
  const std::string line = "cd '" + dir.string() + "' && { " + command + " ; } >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

// A self-extracting archive: a program with the archive appended, its
// offsets still counting from the archive's own start (unzip warns of
// "extra bytes at beginning" and reads it, as Python's zipfile does), or
// adjusted to the whole file by zip -A. The prefix holds local-header and
// end-record signatures to tempt a reader that scans for them.
struct PrefixCase {
  const char* label;
  const char* command;
  friend void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.label; }
};

constexpr PrefixCase kPrefixCases[] = {
    {"InfoZipAppended",
     "zip -q -r out.zip hello.txt empty.txt sub large.bin && cat prefix.bin out.zip > sfx.zip"},
    {"InfoZipZip64Appended",
     "zip -q -r -fz out.zip hello.txt empty.txt sub large.bin && cat prefix.bin out.zip > sfx.zip"},
    {"PythonZip64EntriesAppended", "python3 writer.py deflate zip64 && cat prefix.bin out.zip > sfx.zip"},
    {"InfoZipAdjusted",
     "zip -q -r out.zip hello.txt empty.txt sub large.bin && cat prefix.bin out.zip > sfx.zip && zip -q -A "
     "sfx.zip"},
};

class PrefixedArchiveTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixedArchiveTest, ReadsLikeUnzip) {
  TempDir dir;
  const auto files = source_files();
  for (const auto& [name, bytes] : files) write_file(dir.path() / name, bytes);
  write_file(dir.path() / "writer.py", kPythonWriter);
  std::string prefix =
      "\x7f"
      "ELF" +
      std::string(3000, '\x90') + "PK\x03\x04" + std::string(1000, 'x') + "PK\x05\x06" +
      std::string(900, '\0');
  write_file(dir.path() / "prefix.bin", prefix);
  ASSERT_TRUE(run_in(dir.path(), GetParam().command)) << GetParam().command;
  // The fixture is one that both peers read (unzip's status 1 is its warning).
  ASSERT_TRUE(run_in(dir.path(), "unzip -tq sfx.zip; [ $? -le 1 ]"));
  ASSERT_TRUE(run_in(dir.path(),
                     "python3 -c \"import zipfile; assert zipfile.ZipFile('sfx.zip').testzip() is None\""));

  auto archive = ZipArchive::open(dir.path() / "sfx.zip");
  ASSERT_TRUE(archive) << archive.error();
  std::map<std::string, std::string> found;
  for (std::size_t i = 0; i < (*archive)->entry_count(); ++i) {
    auto data = read_all(**archive, i);
    ASSERT_TRUE(data) << (*archive)->entry(i).name << ": " << data.error();
    if (!(*archive)->entry(i).is_directory_name()) found[(*archive)->entry(i).name] = std::move(*data);
  }
  EXPECT_TRUE(found == files);
}

INSTANTIATE_TEST_SUITE_P(Tools, PrefixedArchiveTest, ::testing::ValuesIn(kPrefixCases),
                         [](const auto& test) { return std::string(test.param.label); });
#endif

}  // namespace
}  // namespace corvelle::archive::testing
