// Archives written by the tools players' archives come from: Info-ZIP zip,
// 7-Zip and Python's zipfile, made at test time from the same files.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <thread>

#include "archive/zip_archive.h"
#include "test_support.h"

namespace corvelle::archive::testing {
namespace {

// Blocks of 40,000 bytes repeat, so matches reach past Deflate's 32 KiB
// window (Deflate64 uses them), and the whole is larger than any one buffer
// of the reader, so every codec runs through several chunks.
std::string game_like_data(std::size_t size) {
  std::mt19937 random(7);
  std::vector<std::string> blocks(6);
  for (auto& block : blocks) {
    block.resize(40000);
    for (auto& c : block) c = static_cast<char>('a' + random() % 12);
  }
  std::string out;
  while (out.size() < size) out += blocks[random() % blocks.size()];
  out.resize(size);
  return out;
}

// large.bin is larger than the reader decodes whole for the Deflate case
// (so zlib streams it) and smaller elsewhere to keep the slow encoders quick.
std::map<std::string, std::string> source_files(std::size_t large_size = 600000) {
  return {
      {"hello.txt", "Hello, player!\n"},
      {"empty.txt", ""},
      {"sub/notes.txt", std::string(1000, 'n')},
      {"large.bin", game_like_data(large_size)},
  };
}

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

struct ToolCase {
  const char* label;
  const char* command;
  std::uint16_t large_method;
  std::size_t large_size = 600000;
  friend void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.label; }
};

constexpr ToolCase kToolCases[] = {
    {"InfoZipDeflate", "zip -q -r out.zip hello.txt empty.txt sub large.bin", 8, 5u << 20},
    {"InfoZipStored", "zip -q -0 -r out.zip hello.txt empty.txt sub large.bin", 0},
    {"InfoZipForcedZip64", "zip -q -r -fz out.zip hello.txt empty.txt sub large.bin", 8},
    {"SevenZipDeflate64", "7z a -tzip -mm=Deflate64 out.zip hello.txt empty.txt sub large.bin", 9},
    {"SevenZipBzip2", "7z a -tzip -mm=BZip2 out.zip hello.txt empty.txt sub large.bin", 12},
    {"SevenZipLzma", "7z a -tzip -mm=LZMA out.zip hello.txt empty.txt sub large.bin", 14},
    {"PythonStored", "python3 writer.py stored no", 0},
    {"PythonDeflate", "python3 writer.py deflate no", 8},
    {"PythonBzip2", "python3 writer.py bzip2 no", 12},
    {"PythonLzma", "python3 writer.py lzma no", 14},
    {"PythonForcedZip64", "python3 writer.py deflate zip64", 8},
};

class ToolArchiveTest : public ::testing::TestWithParam<ToolCase> {
 protected:
  std::filesystem::path make_archive(const ToolCase& tool) {
    for (const auto& [name, bytes] : m_files) write_file(m_dir.path() / name, bytes);
    write_file(m_dir.path() / "writer.py", kPythonWriter);
    EXPECT_TRUE(run_in(m_dir.path(), tool.command)) << tool.command;
    return m_dir.path() / "out.zip";
  }
  TempDir m_dir;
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
  TempDir dir;
  const auto files = source_files();
  for (const auto& [name, bytes] : files) write_file(dir.path() / name, bytes);
  ASSERT_TRUE(run_in(dir.path(), "7z a -tzip -mm=Deflate64 out.zip hello.txt sub large.bin"));
  const auto file = dir.path() / "out.zip";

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
  TempDir dir;
  const std::string data = game_like_data(300000);
  write_file(dir.path() / "in.bin", data);
  ASSERT_TRUE(run_in(dir.path(), "zip -q out.zip in.bin && cat in.bin | zip -q out.zip -"));
  auto archive = ZipArchive::open(dir.path() / "out.zip");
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
  TempDir dir;
  for (int start = 0x80; start < 0x100; start += 32) {
    std::string name = "n";
    for (int b = start; b < start + 32; ++b)
      if (b != '/') name.push_back(static_cast<char>(b));
    write_file(dir.path() / name, "x");
  }
  ASSERT_TRUE(run_in(dir.path(), "zip -q out.zip n*"));
  ASSERT_TRUE(run_in(dir.path(),
                     "PYTHONIOENCODING=utf-8 python3 -c \"import zipfile; "
                     "print('\\n'.join(i.filename for i in zipfile.ZipFile('out.zip').infolist()))\" "
                     "> names.txt"));
  const std::string expected = read_file(dir.path() / "names.txt");
  auto archive = ZipArchive::open(dir.path() / "out.zip");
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

}  // namespace
}  // namespace corvelle::archive::testing
