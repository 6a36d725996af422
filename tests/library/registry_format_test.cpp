/*
 * Pins the exact text the registry is written as, both in the file and as the JSON value from
 * registry_to_json. One sample of two games goes through both forms: the file is indented by two
 * spaces, the dumped value is compact, and both keep the same member order and escapes. A saved
 * file is also loaded again, so the writer and the reader must agree.
 */
#include <gtest/gtest.h>

#include "library/store.h"
#include "temp_data_home.h"

namespace {

using corvelle::library::InstalledGame;
using corvelle::library::Registry;

// The second entry gathers what needs care in JSON: quotes, a tab, a control byte, 0x7F and
// multibyte UTF-8. The first brings backslashes.
const Registry kTwoGames = {
    {"demo",
     InstalledGame{"1.0.2", "Demo.exe", "C:\\Users\\player\\AppData\\Local\\CorvelleStudio\\Games\\demo"}},
    {"l\xC3\xA9gende",
     InstalledGame{"2.0 \"b\xC3\xAAta\"", "bin/L\xC3\xA9gende \xF0\x9F\x8E\xAE.exe",
                   "/home/ana/.local/share/CorvelleStudio/Games/l\xC3\xA9gende\ttab\x01\x7F"}},
};

constexpr const char* kTwoGamesFile =
    "{\n"
    "  \"demo\": {\n"
    "    \"version\": \"1.0.2\",\n"
    "    \"exe_relative_path\": \"Demo.exe\",\n"
    "    \"install_dir\": \"C:\\\\Users\\\\player\\\\AppData\\\\Local\\\\CorvelleStudio\\\\Games\\\\demo\"\n"
    "  },\n"
    "  \"l\xC3\xA9gende\": {\n"
    "    \"version\": \"2.0 \\\"b\xC3\xAAta\\\"\",\n"
    "    \"exe_relative_path\": \"bin/L\xC3\xA9gende \xF0\x9F\x8E\xAE.exe\",\n"
    "    \"install_dir\": \"/home/ana/.local/share/CorvelleStudio/Games/l\xC3\xA9gende\\ttab\\u0001\x7F\"\n"
    "  }\n"
    "}";

TEST(RegistryFormat, SavedFileHasTheExactBytesAndReadsBack) {
  corvelle::testing::TempDataHome data;
  ASSERT_TRUE(corvelle::library::save_registry(kTwoGames));
  EXPECT_EQ(corvelle::testing::read_bytes(data.registry_file()), kTwoGamesFile);

  auto loaded = corvelle::library::load_registry();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, kTwoGames);
}

TEST(RegistryFormat, EmptyRegistryIsTwoBraces) {
  corvelle::testing::TempDataHome data;
  ASSERT_TRUE(corvelle::library::save_registry({}));
  EXPECT_EQ(corvelle::testing::read_bytes(data.registry_file()), "{}");
}

TEST(RegistryFormat, SaveRecreatesADeletedStudioFolder) {
  corvelle::testing::TempDataHome data;
  ASSERT_TRUE(corvelle::library::save_registry(kTwoGames));
  // The folder existed for the first save, so the second must create it again and not rely on
  // earlier work.
  std::filesystem::remove_all(data.studio());
  ASSERT_TRUE(corvelle::library::save_registry(kTwoGames));
  EXPECT_EQ(corvelle::testing::read_bytes(data.registry_file()), kTwoGamesFile);
}

TEST(RegistryFormat, WireFormIsCompactWithRecordMembersInFieldOrder) {
  // Version comes before exe_relative_path, which a JSON object with sorted keys would turn round.
  const std::string wire = corvelle::library::registry_to_json(kTwoGames).dump();
  EXPECT_EQ(wire,
            "{\"demo\":{\"version\":\"1.0.2\",\"exe_relative_path\":\"Demo.exe\",\"install_dir\":"
            "\"C:\\\\Users\\\\player\\\\AppData\\\\Local\\\\CorvelleStudio\\\\Games\\\\demo\"},"
            "\"l\xC3\xA9gende\":{\"version\":\"2.0 \\\"b\xC3\xAAta\\\"\",\"exe_relative_path\":"
            "\"bin/L\xC3\xA9gende \xF0\x9F\x8E\xAE.exe\",\"install_dir\":"
            "\"/home/ana/.local/share/CorvelleStudio/Games/l\xC3\xA9gende\\ttab\\u0001\x7F\"}}");
  // An empty registry must still be an object; a default-made JSON value would print "null".
  EXPECT_EQ(corvelle::library::registry_to_json({}).dump(), "{}");
}

}  // namespace
