// Self-registration of the DLL in a prefix where nothing else registers it: the exact keys and
// values of the three classes, the removal rules, the type library's registration, the module path
// in short form, a path with a single quote, and the per-user registration of DllInstall. Every test leaves the prefix unregistered.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/architecture.h"
#include "tests/support/child_process.h"
#include "tests/support/com_scope.h"
#include "tests/support/files.h"
#include "tests/support/test_env.h"
#include "tests/unit/registration/registry_tree.h"
#include "win/handles.h"

namespace {

using talvex::test::ClassesKeyExists;
using talvex::test::RegistryTree;
using talvex::test::TreeDifferences;
using talvex::win::unique_handle;
using talvex::win::unique_hkey;
using talvex::win::unique_hmodule;

const char kLibId[] = "{CFDA03D8-EBEF-4AC3-B9D3-8B005BE63C58}";
const wchar_t kLibIdWide[] = L"{CFDA03D8-EBEF-4AC3-B9D3-8B005BE63C58}";
const char kAutomationProxy[] = "{00020424-0000-0000-C000-000000000046}";
const char kDispatchProxy[] = "{00020420-0000-0000-C000-000000000046}";

struct ClassRow {
  const char* name;
  const char* clsid;
  const char* bitmap;  // toolbox picture of a control, null for the plain object
};

const ClassRow kClasses[] = {
    {"QuorFileCtrl", "{F7710AF1-DBFB-4D12-AACC-BF8FA9AC7E32}", nullptr},
    {"QuorWordCtrl", "{784BDAB5-7E97-47E0-8DFC-29D263C78499}", "102"},
    {"QuorSetupCtrl", "{9CC6DE62-95C7-45D1-925B-E38D5E5D8F60}", "104"},
};

struct InterfaceRow {
  const char* iid;
  const char* proxy;
};

const InterfaceRow kInterfaces[] = {
    {"{1E14BDD1-F341-444E-9335-7665FD15C98F}", kAutomationProxy},  // IQuorFileCtrl
    {"{A243DC36-0DE3-449F-A0D0-A53B9C928B99}", kDispatchProxy},    // _IQuorWordCtrlEvents
    {"{DD5BFF56-FC2E-406D-ACED-956485ED3D3A}", kAutomationProxy},  // IQuorSetupCtrl
    {"{BB206D1B-29F7-4897-9FCB-2229284C634B}", kAutomationProxy},  // IQuorWordCtrl
    {"{7B2A1812-7B3E-480F-8B5F-0D813C952D03}", kDispatchProxy},    // _IQuorSetupCtrlEvents
};

std::string ProgId(const ClassRow& row) { return std::string("Talvex.") + row.name + ".1"; }
std::string IndependentProgId(const ClassRow& row) { return std::string("Talvex.") + row.name; }
std::string ClassKey(const ClassRow& row) { return std::string("CLSID\\") + row.clsid; }

std::vector<std::string> ClassRoots() {
  std::vector<std::string> roots;
  for (const ClassRow& row : kClasses) {
    roots.push_back(ProgId(row));
    roots.push_back(IndependentProgId(row));
    roots.push_back(ClassKey(row));
  }
  return roots;
}

// Everything registration writes: the class keys, the type library and its interfaces.
std::vector<std::string> AllRoots() {
  std::vector<std::string> roots = ClassRoots();
  roots.push_back(std::string("TypeLib\\") + kLibId);
  for (const InterfaceRow& row : kInterfaces) roots.push_back(std::string("Interface\\") + row.iid);
  return roots;
}

// The three classes' keys exactly as they must read after registration from `module_path`.
RegistryTree ExpectedClassTree(const std::string& module_path) {
  using talvex::test::AddKey;
  using talvex::test::AddValue;
  RegistryTree tree;
  for (const ClassRow& row : kClasses) {
    const std::string description = std::string(row.name) + " Class";
    const std::string progid = ProgId(row);
    const std::string independent = IndependentProgId(row);
    AddValue(tree, progid, "", description);
    AddValue(tree, progid + "\\CLSID", "", row.clsid);
    AddValue(tree, independent, "", description);
    AddValue(tree, independent + "\\CLSID", "", row.clsid);
    AddValue(tree, independent + "\\CurVer", "", progid);
    const std::string key = ClassKey(row);
    AddValue(tree, key, "", description);
    AddValue(tree, key + "\\ProgID", "", progid);
    AddValue(tree, key + "\\VersionIndependentProgID", "", independent);
    AddKey(tree, key + "\\Programmable");
    AddValue(tree, key + "\\InprocServer32", "", module_path);
    AddValue(tree, key + "\\InprocServer32", "ThreadingModel", "Apartment");
    AddValue(tree, key + "\\TypeLib", "", kLibId);
    if (row.bitmap) {
      AddKey(tree, key + "\\Control");
      AddKey(tree, key + "\\Insertable");
      AddValue(tree, key + "\\ToolboxBitmap32", "", module_path + ", " + row.bitmap);
      AddValue(tree, key + "\\MiscStatus", "", "0");
      AddValue(tree, key + "\\MiscStatus\\1", "", "131473");
      AddValue(tree, key + "\\Version", "", "1.0");
    }
  }
  return tree;
}

std::string ReadDefault(const std::string& key, const char* name = nullptr) {
  RegistryTree tree = talvex::test::ReadClassesTree({key});
  const auto found = tree.find(key + "|" + (name ? name : ""));
  return found == tree.end() ? "<none>" : found->second;
}

void AddStray(const std::string& key, const char* value_name) {
  unique_hkey opened;
  ASSERT_EQ(::RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                              opened.put(), nullptr),
            ERROR_SUCCESS)
      << key;
  static const char kData[] = "left by hand";
  ASSERT_EQ(::RegSetValueExA(opened.get(), value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(kData), sizeof(kData)),
            ERROR_SUCCESS)
      << key;
}

HRESULT LoadRegisteredLibrary() {
  GUID libid = {};
  if (FAILED(::IIDFromString(const_cast<LPOLESTR>(kLibIdWide), &libid))) return E_UNEXPECTED;
  ITypeLib* library = nullptr;
  const HRESULT hr = ::LoadRegTypeLib(libid, 1, 0, 0, &library);
  if (library) library->Release();
  return hr;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// One loaded copy of the server and its two registration exports.
class ServerDll {
 public:
  bool Load(const std::string& path) {
    module_.reset(::LoadLibraryA(path.c_str()));
    if (!module_) return false;
    register_ = reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(module_.get(), "DllRegisterServer")));
    unregister_ =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(module_.get(), "DllUnregisterServer")));
    install_ = reinterpret_cast<InstallEntry>(reinterpret_cast<void*>(::GetProcAddress(module_.get(), "DllInstall")));
    return register_ && unregister_ && install_;
  }
  bool loaded() const { return register_ != nullptr; }
  HRESULT Register() const { return register_(); }
  HRESULT Unregister() const { return unregister_(); }
  HRESULT Install(bool install, const wchar_t* command_line) const { return install_(install, command_line); }
  // The file the process loaded, as GetModuleFileName names it.
  std::string LongPath() const {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(module_.get(), path, MAX_PATH);
    return path;
  }
  std::string ShortPath() const {
    char path[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameA(LongPath().c_str(), path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(path) : std::string();
  }

 private:
  using Entry = HRESULT(WINAPI*)();
  using InstallEntry = HRESULT(WINAPI*)(BOOL, LPCWSTR);
  unique_hmodule module_;
  Entry register_ = nullptr;
  Entry unregister_ = nullptr;
  InstallEntry install_ = nullptr;
};

// Named after the area, so that ctest -R registration selects these tests.
class registration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll_.Load(talvex::test::EnvOr("TALVEX_DLL", "Talvex.dll")));
    // Another test of this prefix may have stopped half-way; start from nothing registered.
    ASSERT_EQ(dll_.Unregister(), S_OK);
    ASSERT_EQ(dll_.Install(false, L"user"), S_OK);
  }
  void TearDown() override {
    if (dll_.loaded()) {
      EXPECT_EQ(dll_.Unregister(), S_OK);
      EXPECT_EQ(dll_.Install(false, L"user"), S_OK);
    }
  }

  static void ExpectClassTree(const std::string& module_path) {
    const std::string differences =
        TreeDifferences(ExpectedClassTree(module_path), talvex::test::ReadClassesTree(ClassRoots()));
    EXPECT_TRUE(differences.empty()) << differences;
  }

  static void ExpectNothingRegistered() {
    for (const std::string& root : AllRoots()) EXPECT_FALSE(ClassesKeyExists(root)) << root;
    EXPECT_TRUE(ClassesKeyExists("CLSID")) << "HKEY_CLASSES_ROOT\\CLSID is shared and stays";
    EXPECT_EQ(LoadRegisteredLibrary(), TYPE_E_LIBNOTREGISTERED);
  }

  // The type library's registration for a server loaded from `long_path`.
  static void ExpectTypeLibraryRegistered(const std::string& long_path) {
    const std::string version = std::string("TypeLib\\") + kLibId + "\\1.0";
    EXPECT_EQ(ReadDefault(version), "Talvex 1.0 Type Library");
    EXPECT_EQ(ReadDefault(version + "\\0\\" + talvex::test::kTypeLibraryPlatformSubkey), long_path);
    EXPECT_EQ(ReadDefault(version + "\\HELPDIR"), FolderOf(long_path));
    // The loader marks every library it read from a file (0x8); the library has no flags of its own.
    const std::string flags = ReadDefault(version + "\\FLAGS");
    EXPECT_TRUE(flags == "0" || flags == "8") << flags;
    EXPECT_EQ(LoadRegisteredLibrary(), S_OK);
    for (const InterfaceRow& row : kInterfaces) {
      const std::string key = std::string("Interface\\") + row.iid;
      EXPECT_EQ(ReadDefault(key + "\\TypeLib"), kLibId) << key;
      EXPECT_EQ(ReadDefault(key + "\\ProxyStubClsid32"), row.proxy) << key;
    }
  }

  talvex::test::ComScope com_;
  ServerDll dll_;
};

TEST_F(registration, WritesExactlyTheClassKeysWithTheShortModulePath) {
  ASSERT_EQ(dll_.Register(), S_OK);
  const std::string short_path = dll_.ShortPath();
  ASSERT_FALSE(short_path.empty());
  ExpectClassTree(short_path);
  ExpectTypeLibraryRegistered(dll_.LongPath());
}

TEST_F(registration, RegisteringAgainGivesTheSameContentAndDropsWhatWasAddedByHand) {
  ASSERT_EQ(dll_.Register(), S_OK);
  const RegistryTree first = talvex::test::ReadClassesTree(AllRoots());
  ASSERT_EQ(dll_.Register(), S_OK);
  std::string differences = TreeDifferences(first, talvex::test::ReadClassesTree(AllRoots()));
  EXPECT_TRUE(differences.empty()) << "twice as once:\n" << differences;

  // A class key and the keys below it marked "removed first" are written anew.
  const std::string file_key = ClassKey(kClasses[0]);
  const std::string word_key = ClassKey(kClasses[1]);
  const std::string setup_key = ClassKey(kClasses[2]);
  AddStray(file_key, "Stray");
  AddStray(file_key + "\\Stray\\Deeper", nullptr);
  AddStray(file_key + "\\Programmable\\Stray", nullptr);
  AddStray(word_key + "\\Control\\Stray", "Stray");
  AddStray(word_key + "\\InprocServer32", "Stray");
  AddStray(setup_key + "\\ToolboxBitmap32", "Stray");
  AddStray(setup_key + "\\Insertable\\Stray", nullptr);
  ASSERT_EQ(dll_.Register(), S_OK);
  differences = TreeDifferences(first, talvex::test::ReadClassesTree(AllRoots()));
  EXPECT_TRUE(differences.empty()) << "after strays:\n" << differences;
}

TEST_F(registration, UnregisteringRemovesClassesAndTypeLibraryButKeepsClsidRoot) {
  ASSERT_EQ(dll_.Register(), S_OK);
  // Unregistration takes whole keys away, also what it never wrote.
  AddStray(IndependentProgId(kClasses[0]) + "\\Stray", "Stray");
  AddStray(ProgId(kClasses[1]), "Stray");
  AddStray(ClassKey(kClasses[2]) + "\\Stray\\Deeper", "Stray");
  EXPECT_EQ(dll_.Unregister(), S_OK);
  ExpectNothingRegistered();
  EXPECT_EQ(dll_.Unregister(), S_OK) << "a second unregistration";
  ExpectNothingRegistered();
}

// A path with a single quote, in a folder whose name is not a short name: the class keys hold the
// short form with its quote unchanged, the type library the long path.
TEST_F(registration, PathWithSingleQuoteIsWrittenUnchanged) {
  // Declared before the loaded copy, so that the copy is unloaded before its file goes.
  struct CopyOnDisk {
    std::string folder;
    std::string path;
    ~CopyOnDisk() {
      talvex::test::RemoveFile(path);
      ::RemoveDirectoryA(folder.c_str());
    }
  } on_disk{talvex::test::TempDir() + "it's here " + talvex::test::UniqueName("reg"), std::string()};
  on_disk.path = on_disk.folder + "\\Talvex.dll";
  const std::string& copy = on_disk.path;
  ASSERT_TRUE(::CreateDirectoryA(on_disk.folder.c_str(), nullptr)) << on_disk.folder;
  ASSERT_TRUE(::CopyFileA(talvex::test::EnvOr("TALVEX_DLL", "Talvex.dll").c_str(), copy.c_str(), FALSE));
  ServerDll quoted;
  ASSERT_TRUE(quoted.Load(copy));
  const std::string short_path = quoted.ShortPath();
  EXPECT_EQ(quoted.LongPath(), copy);
  EXPECT_NE(short_path.find('\''), std::string::npos) << short_path << ": the short form lost the quote";
  EXPECT_NE(short_path, copy) << "the folder name should have a distinct short form";

  EXPECT_EQ(quoted.Register(), S_OK);
  ExpectClassTree(short_path);
  ExpectTypeLibraryRegistered(copy);

  EXPECT_EQ(quoted.Unregister(), S_OK);
  ExpectNothingRegistered();
}

DWORD RunAndWait(const std::string& command_line) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  const unique_handle process_handle = talvex::test::StartProcess(command_line, startup, false);
  if (!process_handle) return ~0u;
  if (::WaitForSingleObject(process_handle.get(), 60000) != WAIT_OBJECT_0) return ~0u;
  DWORD code = ~0u;
  ::GetExitCodeProcess(process_handle.get(), &code);
  return code;
}

TEST_F(registration, Regsvr32RegistersAndUnregisters) {
  const std::string dll = talvex::test::EnvOr("TALVEX_DLL", "Talvex.dll");
  ASSERT_EQ(RunAndWait("regsvr32.exe /s \"" + dll + "\""), 0u);
  ExpectClassTree(dll_.ShortPath());
  ExpectTypeLibraryRegistered(dll_.LongPath());
  ASSERT_EQ(RunAndWait("regsvr32.exe /u /s \"" + dll + "\""), 0u);
  ExpectNothingRegistered();
}

}  // namespace

namespace {

// The classes of the current user and of the machine, each opened on its own (Wine's
// HKEY_CLASSES_ROOT shows the machine's alone).
struct ClassesKeys {
  unique_hkey user;
  unique_hkey machine;
  ClassesKeys() {
    ::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes", 0, nullptr, 0, KEY_READ, nullptr, user.put(), nullptr);
    ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes", 0, KEY_READ, machine.put());
  }
};

void ExpectNoneBelow(HKEY parent, const char* where) {
  for (const std::string& root : AllRoots()) EXPECT_FALSE(talvex::test::KeyExists(parent, root)) << where << root;
}

TEST_F(registration, PerUserWritesTheMachineKeysUnderTheUsersClassesAndRemovesThemAll) {
  ClassesKeys classes;
  ASSERT_TRUE(classes.user && classes.machine);
  ASSERT_EQ(dll_.Install(true, L"user"), S_OK);
  const RegistryTree user = talvex::test::ReadTree(classes.user.get(), AllRoots());
  ExpectNoneBelow(classes.machine.get(), "per-user registration wrote to the machine: ");

  // The process's HKEY_CLASSES_ROOT is the machine's again: the machine registration lands there.
  ASSERT_EQ(dll_.Register(), S_OK);
  const RegistryTree machine = talvex::test::ReadTree(classes.machine.get(), AllRoots());
  const std::string differences = TreeDifferences(machine, user);
  EXPECT_TRUE(differences.empty()) << "per user against per machine:\n" << differences;
  EXPECT_EQ(TreeDifferences(user, talvex::test::ReadTree(classes.user.get(), AllRoots())), "");
  ASSERT_EQ(dll_.Unregister(), S_OK);
  EXPECT_EQ(TreeDifferences(user, talvex::test::ReadTree(classes.user.get(), AllRoots())), "")
      << "machine unregistration touched the user's classes";

  EXPECT_EQ(dll_.Install(false, L"user"), S_OK);
  ExpectNoneBelow(classes.user.get(), "left in the user's classes: ");
  ExpectNothingRegistered();
  EXPECT_EQ(dll_.Install(false, L"USER"), S_OK) << "a second removal, any case";
}

TEST_F(registration, PerUserThroughRegsvr32AndOtherCommandLines) {
  ClassesKeys classes;
  ASSERT_TRUE(classes.user && classes.machine);
  const std::string dll = talvex::test::EnvOr("TALVEX_DLL", "Talvex.dll");
  ASSERT_EQ(RunAndWait("regsvr32.exe /s /n /i:user \"" + dll + "\""), 0u);
  const RegistryTree user = talvex::test::ReadTree(classes.user.get(), AllRoots());
  EXPECT_EQ(user.count(ClassKey(kClasses[0]) + "\\InprocServer32|"), 1u);
  EXPECT_EQ(user.count(std::string("TypeLib\\") + kLibId + "\\1.0\\0\\" +
                       talvex::test::kTypeLibraryPlatformSubkey + "|"),
            1u);
  ExpectNoneBelow(classes.machine.get(), "regsvr32 /n /i:user wrote to the machine: ");
  ASSERT_EQ(RunAndWait("regsvr32.exe /s /u /n /i:user \"" + dll + "\""), 0u);
  ExpectNoneBelow(classes.user.get(), "left in the user's classes: ");

  // No command line means the machine, as DllRegisterServer; anything else is refused untouched.
  EXPECT_EQ(dll_.Install(true, L"machine"), E_INVALIDARG);
  EXPECT_EQ(dll_.Install(true, nullptr), S_OK);
  ExpectClassTree(dll_.ShortPath());
  ExpectNoneBelow(classes.user.get(), "machine registration wrote to the user's classes: ");
  EXPECT_EQ(dll_.Install(false, L""), S_OK);
  ExpectNothingRegistered();
}

}  // namespace
