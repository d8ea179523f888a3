// The look-ups the template setup stands on, called directly: the product version read from a
// module's version block, the template folder's exact text, the system folder, the presence test
// and the path join with its length rule.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/module.h"
#include "setup/file_exist.h"
#include "setup/path_join.h"
#include "setup/product_version.h"
#include "setup/system_folder.h"
#include "setup/template_folder.h"
#include "tests/fixtures/setup/setup_world.h"
#include "tests/support/files.h"
#include "tests/support/log_file.h"
#include "tests/support/test_env.h"
#include "win/handles.h"

namespace {

using talvex::test::ClearLog;
using talvex::test::CurrentVersion;
using talvex::test::IsTextWithCode;
using talvex::test::LogMessages;
using talvex::test::SetupWorld;
using talvex::test::ShortPath;

std::string ExePath() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

std::string BesideExe(const char* name) {
  const std::string exe = ExePath();
  return exe.substr(0, exe.rfind('\\') + 1) + name;
}

// GetProductVersion reads the module that the module record names, which is this library's own.
class ProductVersion : public ::testing::Test {
 protected:
  void SetUp() override { ClearLog(); }
  void TearDown() override { talvex::fw::Module::Get().Init(nullptr, GUID()); }

  bool ReadFrom(HMODULE module, std::string& version) {
    talvex::fw::Module::Get().Init(module, GUID());
    char buffer[talvex::setup::kVersionTextSize];
    std::memset(buffer, 'x', sizeof(buffer));
    const bool ok = talvex::setup::GetProductVersion(buffer);
    version = ok ? buffer : "";
    return ok;
  }
};

TEST_F(ProductVersion, IsTheLibrarysOwnNotTheHostProcesss) {
  const talvex::win::unique_hmodule dll(::LoadLibraryA(talvex::test::EnvOr("TALVEX_DLL", "Talvex.dll").c_str()));
  ASSERT_TRUE(dll);
  std::string version;
  EXPECT_TRUE(ReadFrom(dll.get(), version));
  EXPECT_EQ(version, CurrentVersion());
  EXPECT_TRUE(LogMessages().empty());
}

struct VersionFailure {
  const char* module;  // beside the test program; null for the program itself
  std::string (*line)();
  bool code_follows;  // the line ends in a last-error code that the platform chooses
};

const VersionFailure kVersionFailures[] = {
    // A host process without a version block of its own: the library must not read the host's.
    {nullptr,
     [] { return "QuorSetupCtrl::GetProductVersion.GetFileVersionInfoSize failed LastError=0x714, DllName='" +
                 ExePath() + "'"; },
     false},
    {"version_without_translation.dll",
     [] { return std::string("QuorSetupCtrl::GetProductVersion.VerQueryValue(\\VarFileInfo\\Translation) failed LastError=0x"); },
     true},
    {"version_other_code_page.dll",
     [] { return std::string("QuorSetupCtrl::GetProductVersion.VerQueryValue(\\StringFileInfo\\040904e4\\ProductVersion) failed LastError=0x"); },
     true},
};

TEST_F(ProductVersion, FailuresLogOneLine) {
  for (const VersionFailure& failure : kVersionFailures) {
    ClearLog();
    talvex::win::unique_hmodule fixture;
    if (failure.module) {
      fixture.reset(::LoadLibraryA(BesideExe(failure.module).c_str()));
      ASSERT_TRUE(fixture) << failure.module;
    }
    std::string version;
    EXPECT_FALSE(ReadFrom(failure.module ? fixture.get() : ::GetModuleHandleA(nullptr), version));
    const std::vector<std::string> messages = LogMessages();
    ASSERT_EQ(messages.size(), 1u) << (failure.module ? failure.module : "program");
    const std::string expected = failure.line();
    if (failure.code_follows) {
      EXPECT_TRUE(IsTextWithCode(messages[0], expected)) << messages[0];
    } else {
      EXPECT_EQ(messages[0], expected);
    }
  }
}

TEST_F(ProductVersion, ModuleWithoutAFileName) {
  std::string version;
  EXPECT_FALSE(ReadFrom(reinterpret_cast<HMODULE>(static_cast<INT_PTR>(0x10)), version));
  const std::vector<std::string> messages = LogMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(IsTextWithCode(messages[0], "QuorSetupCtrl::GetProductVersion.GetModuleFileName failed LastError=0x"))
      << messages[0];
}

TEST_F(ProductVersion, TextLongerThanTheBufferIsRefused) {
  const talvex::win::unique_hmodule fixture(::LoadLibraryA(BesideExe("version_long_text.dll").c_str()));
  ASSERT_TRUE(fixture);
  std::string version;
  EXPECT_FALSE(ReadFrom(fixture.get(), version));
}

// The template folder's exact text; which version wins is shown through the DLL as well.
class TemplateFolder : public ::testing::Test {
 protected:
  void SetUp() override { ClearLog(); }
  bool Get(std::string& path) {
    char buffer[MAX_PATH];
    std::memset(buffer, 'x', sizeof(buffer));
    const bool ok = talvex::setup::GetTemplatesPath(buffer);
    path = ok ? buffer : "";
    return ok;
  }
  SetupWorld world_;
};

TEST_F(TemplateFolder, UserTemplatesInShortForm) {
  const std::string nine = world_.MakeFolder("Talvex Version Nine");
  const std::string eleven = world_.MakeFolder("Talvex Version Eleven");
  world_.SetOffice(9, "UserTemplates", nine);
  world_.SetOffice(11, "UserTemplates", eleven);
  std::string path;
  ASSERT_TRUE(Get(path));
  EXPECT_EQ(path, ShortPath(nine));
  EXPECT_NE(path, nine) << "a long folder name has a short form";
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(TemplateFolder, MissingFolderGoesOnToTheNextVersion) {
  const std::string eleven = world_.MakeFolder("Talvex Version Eleven");
  world_.SetOffice(10, "UserTemplates", eleven + "\\gone");
  world_.SetOffice(11, "UserTemplates", eleven);
  std::string path;
  ASSERT_TRUE(Get(path));
  EXPECT_EQ(path, ShortPath(eleven));
  const std::vector<std::string> messages = LogMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(IsTextWithCode(messages[0], "QuorSetupCtrl::GetTemplatesPath.GetShortPathName LastError=0x"))
      << messages[0];
}

TEST_F(TemplateFolder, TemplatesAloneMeansTheApplicationDataFolder) {
  world_.SetOffice(12, "Templates", "anything");
  std::string path;
  ASSERT_TRUE(Get(path));
  EXPECT_EQ(path, SetupWorld::AppDataTemplates());
  EXPECT_FALSE(talvex::test::FileExists(path)) << "formed, not created";
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(TemplateFolder, OnlyVersionsNineToTwelve) {
  const std::string folder = world_.MakeFolder("Talvex Other Version");
  for (int major : {8, 13, 14}) world_.SetOffice(major, "UserTemplates", folder);
  std::string path;
  EXPECT_FALSE(Get(path));
  for (int major : {8, 13, 14}) {
    char buffer[MAX_PATH] = {};
    EXPECT_FALSE(talvex::setup::GetTemplatesPathOfVersion(buffer, major)) << major;
  }
  const std::vector<std::string> expected =
      talvex::test::IsSpreadsheetVariant() ? std::vector<std::string>{}
                                           : std::vector<std::string>{"QuorSetupCtrl::GetTemplatesPath failed"};
  EXPECT_EQ(LogMessages(), expected);
}

TEST(SystemFolder, EndsInOneBackslash) {
  char expected[MAX_PATH] = {};
  ::GetSystemDirectoryA(expected, MAX_PATH);
  char path[MAX_PATH];
  ASSERT_TRUE(talvex::setup::GetSystemPath(path));
  EXPECT_EQ(std::string(path), std::string(expected) + "\\");
}

TEST(FileExist, AsADirectorySearchSeesIt) {
  char system[MAX_PATH] = {};
  ::GetSystemDirectoryA(system, MAX_PATH);
  const std::string folder = system;
  const struct {
    std::string path;
    bool present;
  } cases[] = {
      {folder + "\\kernel32.dll", true},
      {folder, true},  // a folder counts
      {folder + "\\", false},
      {folder + "\\no-such-file.dot", false},
      {folder + "\\kernel3?.d*", true},  // wildcards act
      {folder + "\\*.no-such-extension", false},
  };
  for (const auto& c : cases) EXPECT_EQ(talvex::setup::IsFileExist(c.path.c_str()), c.present) << c.path;
}

TEST(PathJoin, OneSeparatorAndTheLengthRule) {
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"C:\\t", "a.dot", "C:\\t\\a.dot"},
      {"C:\\t\\", "a.dot", "C:\\t\\a.dot"},
      {"C:\\t", "\\a.dot", "C:\\t\\a.dot"},
      {"C:\\t\\", "\\a.dot", "C:\\t\\a.dot"},
      {"C:\\t", "sub\\a.dot", "C:\\t\\sub\\a.dot"},
      {"C:\\t", "", "C:\\t\\"},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_TRUE(talvex::setup::JoinPath(c.folder, c.name, path)) << c.folder << " + " << c.name;
    EXPECT_EQ(path, c.joined);
  }
  // 259 characters and the terminator fill the 260-byte buffer; one more does not fit.
  const std::string folder = "C:\\t";
  std::string path;
  EXPECT_TRUE(talvex::setup::JoinPath(folder, std::string(MAX_PATH - 1 - 5, 'n'), path));
  EXPECT_EQ(path.size(), static_cast<size_t>(MAX_PATH - 1));
  EXPECT_FALSE(talvex::setup::JoinPath(folder, std::string(MAX_PATH - 5, 'n'), path));
  EXPECT_EQ(path, folder + "\\" + std::string(MAX_PATH - 5, 'n')) << "the whole join, for the message";
}

}  // namespace
