// A urlmon.dll beside a page's program must never be loaded by the library's site policy. Wine
// searches the program's folder first for a DLL overridden "native,builtin", as Windows does for
// any DLL that is not a known one; the caller shows both what a bare-name load finds and that the
// library's own load does not find it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/saved_registry_key.h"
#include "tests/support/test_env.h"

namespace talvex::test {
namespace {

// The caller copied beside the plant under a name of its own, with Wine told to look for urlmon in
// the program's folder first for that program only (Wine reads the override of a started child
// from the registry, not from the environment its parent set).
class PlantedCaller {
 public:
  PlantedCaller() : folder_(MakeTempFolder("planted-urlmon") + "\\"), name_(UniqueName("policy_caller") + ".exe") {
    EXPECT_TRUE(::CopyFileA((ProgramFolder() + "policy_caller.exe").c_str(), (folder_ + name_).c_str(), FALSE));
    EXPECT_TRUE(::CopyFileA((ProgramFolder() + "planted\\urlmon.dll").c_str(), (folder_ + "urlmon.dll").c_str(), FALSE));
    const char order[] = "native,builtin";
    EXPECT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, OverridesKey(), "urlmon", REG_SZ, order, sizeof(order)));
  }
  ~PlantedCaller() { ::RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Wine\\AppDefaults\\" + name_).c_str()); }

  DWORD Run(const std::string& arguments) {
    ChildProcess caller("\"" + folder_ + name_ + "\" " + arguments);
    EXPECT_TRUE(caller.started());
    return caller.Wait(60000);
  }
  const std::string& folder() const { return folder_; }

 private:
  std::string OverridesKey() const { return "Software\\Wine\\AppDefaults\\" + name_ + "\\DllOverrides"; }
  std::string folder_;
  std::string name_;
};

TEST(PlantedUrlmon, TheSitePolicyNeverLoadsACopyBesideTheCaller) {
  PlantedCaller caller;
  const std::string mark = caller.folder() + "loaded.mark";
  EXPECT_EQ(0u, caller.Run("control \"" + caller.folder() + "downloaded.bin\""));
  EXPECT_FALSE(FileExists(mark)) << "the library loaded the planted urlmon";

  // The plant is live: a load by bare name finds it.
  EXPECT_EQ(0u, caller.Run("bare"));
  EXPECT_TRUE(FileExists(mark));
}

// urlmon is pinned, never freed while the library unloads (that would run under the loader lock).
TEST(PlantedUrlmon, UnloadingTheLibraryLeavesUrlmonLoaded) {
  ChildProcess caller("\"" + ProgramFolder() + "policy_caller.exe\" unload \"" + EnvOr("TALVEX_DLL", "Talvex.dll") + "\"");
  ASSERT_TRUE(caller.started());
  EXPECT_EQ(0u, caller.Wait(60000));
}

}  // namespace
}  // namespace talvex::test
