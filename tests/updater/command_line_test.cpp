/*
 * Pins the exact parameter strings built for the NSIS and MSI installers, and how the updater's
 * Windows settings are read. The quoting table checks single arguments; the mode table then puts
 * the same quoting inside whole commands, so a quoting change shows up in both. The settings test
 * covers the install mode and the extra arguments that such commands take.
 */
#include <gtest/gtest.h>

#include "updater/installer_command_line.h"
#include "updater/internal/windows_settings.h"

namespace corvelle::updater {
namespace {

struct QuoteCase {
  const char* argument;
  const char* nsis;
  const char* msi;
};

constexpr QuoteCase kQuoteCases[] = {
    {"plain", "plain", "plain"},
    {"", R"("")", R"("""")"},
    {"with space", R"("with space")", R"(""with space"")"},
    {"tab\there", "\"tab\there\"", "tab\there"},
    {"/flag", R"("/flag")", "/flag"},
    {R"(C:\dir\)", R"(C:\dir\)", R"(C:\dir\)"},
    {R"(C:\my dir\)", R"("C:\my dir\\")", R"(""C:\my dir\"")"},
    {R"(C:\my dir\\)", R"("C:\my dir\\\\")", R"(""C:\my dir\\"")"},
    {R"(say "hi")", R"("say \"hi\"")", R"(""say """"hi"""""")"},
    {R"(a"b)", R"(a\"b)", R"(""a""""b"")"},
    {R"(a\"b)", R"(a\\\"b)", R"(""a\""""b"")"},
    {R"(a\b\c)", R"(a\b\c)", R"(a\b\c)"},
    {"-key=value", "-key=value", "-key=value"},
    {"-key=some value", R"("-key=some value")", R"(-key=""some value"")"},
    {R"(-key="quoted")", R"(-key=\"quoted\")", R"(-key=""""""quoted"""""")"},
    {"-key=a=b c", R"("-key=a=b c")", R"(-key=""a=b c"")"},
    {"key=some value", R"("key=some value")", R"(""key=some value"")"},
};

TEST(InstallerCommandLineTest, LauncherArgumentsAreQuotedForEachInstaller) {
  for (const auto& c : kQuoteCases) {
    EXPECT_EQ(quote_nsis_argument(c.argument), c.nsis) << c.argument;
    EXPECT_EQ(quote_msi_argument(c.argument), c.msi) << c.argument;
  }
}

// One plain argument, one with a space and a final backslash, and one key with a spaced value, so
// each quoting path appears in the full commands below.
const std::vector<std::string> kLauncherArgs = {"--flag", R"(C:\my dir\)", "-key=a b"};

struct ModeCase {
  InstallMode mode;
  const char* nsis;
  const char* msi;
};

// The modes differ only in their leading switches. BasicUi gives NSIS neither a display switch nor
// /R, so its line starts at /UPDATE, while MSI still gets /qb+ and /promptrestart.
constexpr ModeCase kModeCases[] = {
    {InstallMode::Passive, R"(/P /R /UPDATE /ARGS --flag "C:\my dir\\" "-key=a b")",
     R"(/i "C:\Temp\Corvelle Launcher-2.0.1-installer.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""C:\my dir\"" -key=""a b""")"},
    {InstallMode::Quiet, R"(/S /R /UPDATE /ARGS --flag "C:\my dir\\" "-key=a b")",
     R"(/i "C:\Temp\Corvelle Launcher-2.0.1-installer.msi" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""C:\my dir\"" -key=""a b""")"},
    {InstallMode::BasicUi, R"(/UPDATE /ARGS --flag "C:\my dir\\" "-key=a b")",
     R"(/i "C:\Temp\Corvelle Launcher-2.0.1-installer.msi" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""C:\my dir\"" -key=""a b""")"},
};

TEST(InstallerCommandLineTest, EveryInstallModeGivesItsSwitches) {
  const std::string installer = R"(C:\Temp\Corvelle Launcher-2.0.1-installer.exe)";
  const std::string package = R"(C:\Temp\Corvelle Launcher-2.0.1-installer.msi)";
  for (const auto& c : kModeCases) {
    auto nsis = nsis_command(installer, c.mode, kLauncherArgs, {});
    // The program path stays unquoted despite its space; only the package path inside the MSI
    // parameters has quotes.
    EXPECT_EQ(nsis.program, installer);
    EXPECT_EQ(nsis.parameters, c.nsis);
    auto msi = msi_command(package, c.mode, kLauncherArgs, {}, std::string(R"(C:\Windows)"));
    EXPECT_EQ(msi.program, R"(C:\Windows\System32\msiexec.exe)");
    EXPECT_EQ(msi.parameters, c.msi);
  }
}

TEST(InstallerCommandLineTest, ExtraInstallerArgumentsGoUnquotedInTheirPlace) {
  // The space in the /D value must survive without quotes, unlike in a launcher argument.
  auto nsis = nsis_command("setup.exe", InstallMode::Passive, {}, {"/D=C:\\Games dir", "/NCRC"});
  EXPECT_EQ(nsis.parameters, R"(/P /R /UPDATE /ARGS /D=C:\Games dir /NCRC)");
  // The empty launcher argument is kept as four quotes, which with the two around LAUNCHAPPARGS
  // make six. Without a Windows folder the program is the bare msiexec.exe.
  auto msi = msi_command("setup.msi", InstallMode::Passive, {""}, {"INSTALLDIR=C:\\x"}, std::nullopt);
  EXPECT_EQ(msi.program, "msiexec.exe");
  EXPECT_EQ(
      msi.parameters,
      R"(/i "setup.msi" /passive /promptrestart INSTALLDIR=C:\x AUTOLAUNCHAPP=True LAUNCHAPPARGS="""""")");
}

TEST(InstallerCommandLineTest, NoLauncherArgumentsLeavesNoTrailingSpace) {
  // /ARGS and LAUNCHAPPARGS stay even when nothing follows them.
  EXPECT_EQ(nsis_command("setup.exe", InstallMode::Passive, {}, {}).parameters, "/P /R /UPDATE /ARGS");
  EXPECT_EQ(msi_command("setup.msi", InstallMode::Quiet, {}, {}, std::nullopt).parameters,
            R"(/i "setup.msi" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
}

}  // namespace
}  // namespace corvelle::updater

namespace corvelle::updater {
namespace {

TEST(WindowsSettingsTest, TheWindowsBlockSetsModeAndArguments) {
  struct Case {
    const char* block;
    InstallMode mode;
    std::vector<std::string> args;
    const char* error;  // nullptr when the block is accepted
  };
  // Null and an empty object leave the defaults, and an unknown key such as "other" is ignored. In
  // the refused rows mode and args are fillers that are not compared.
  const Case cases[] = {
      {"null", InstallMode::Passive, {}, nullptr},
      {"{}", InstallMode::Passive, {}, nullptr},
      {R"({"installMode":"quiet","other":1})", InstallMode::Quiet, {}, nullptr},
      {R"({"installMode":"basicUi","installerArgs":["/D=C:\\x","/NCRC"]})",
       InstallMode::BasicUi,
       {"/D=C:\\x", "/NCRC"},
       nullptr},
      {R"({"installMode":"silent"})",
       InstallMode::Passive,
       {},
       "unknown variant `silent` for `installMode`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"installerArgs":"/S"})",
       InstallMode::Passive,
       {},
       "invalid type for `installerArgs`: expected a list of strings"},
  };
  for (const auto& c : cases) {
    // Fresh settings for each row, so a value from an earlier block cannot satisfy a later one.
    UpdaterSettings settings;
    auto read = read_windows_settings(nlohmann::json::parse(c.block), settings);
    if (c.error) {
      ASSERT_FALSE(read) << c.block;
      EXPECT_EQ(read.error(), c.error) << c.block;
      continue;
    }
    ASSERT_TRUE(read) << c.block << ": " << read.error();
    EXPECT_EQ(settings.install_mode, c.mode) << c.block;
    EXPECT_EQ(settings.installer_args, c.args) << c.block;
  }
}

}  // namespace
}  // namespace corvelle::updater
