// On-demand figures for the template setup (not part of the test suite):
//   setup_bench <entries> <rounds> <label>=<dll>|platform ...
// Writes <entries> template sources of 1 KB and a setup list naming them into the system folder,
// then, in each round and for each library in turn (alternating), times SetupQuorClient twice: a
// copy pass (no recorded version: every entry copied into a fresh template folder) and a presence
// pass (version recorded, every target present: the list walked, nothing copied). Each library is
// loaded from its own file and created through its class factory, so that two builds run side by
// side in one process. "platform" does the same work with the platform alone: CopyFileA of every
// source, then FindFirstFileA of every target. Prints the median of each.
#include "bench/common/stopwatch.h"
#include <windows.h>
#include <oleauto.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "talvex.h"

namespace {

[[noreturn]] void Fail(const char* what, long code = 0) {
  std::printf("FAIL: %s (0x%lX)\n", what, static_cast<unsigned long>(code));
  std::exit(1);
}

const char kProductKey[] = "Software\\Brastel\\Corvina";
const char kOfficeKey[] = "Software\\Microsoft\\Office\\9.0\\Common\\General";

std::string SystemFolder() {
  char path[MAX_PATH] = {};
  ::GetSystemDirectoryA(path, MAX_PATH);
  return std::string(path) + "\\";
}

std::string TempFolder() {
  char path[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, path);
  return path;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("CreateFile", ::GetLastError());
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

std::string SourceName(int i) { return "talvex-bench-" + std::to_string(i) + ".dot"; }

void WriteWorld(int entries) {
  std::string list = "<?xml version=\"1.0\"?>\n<list>\n";
  for (int i = 0; i < entries; ++i) {
    WriteFileBytes(SystemFolder() + SourceName(i), std::string(1024, static_cast<char>('a' + i % 26)));
    list += "  <template sourcefile=\"" + SourceName(i) + "\">Bench Template " + std::to_string(i) + ".dot</template>\n";
  }
  WriteFileBytes(SystemFolder() + "documentTemplate.xml", list + "</list>\n");
}

void RemoveWorld(int entries) {
  for (int i = 0; i < entries; ++i) ::DeleteFileA((SystemFolder() + SourceName(i)).c_str());
  ::DeleteFileA((SystemFolder() + "documentTemplate.xml").c_str());
}

void RemoveFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryA(folder.c_str());
}

void UseTemplateFolder(const std::string& folder) {
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, kOfficeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != 0)
    Fail("RegCreateKeyEx");
  ::RegSetValueExA(key, "UserTemplates", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
  ::RegCloseKey(key);
}

struct Library {
  std::string label;
  IQuorSetupCtrl* control = nullptr;  // null: the platform alone
  std::vector<double> copy, presence;
};

void Load(Library& library, const std::string& path) {
  HMODULE module = ::LoadLibraryA(path.c_str());
  if (!module) Fail("LoadLibrary", ::GetLastError());
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(::GetProcAddress(module, "DllGetClassObject")));
  if (!get) Fail("DllGetClassObject");
  IClassFactory* factory = nullptr;
  HRESULT hr = get(CLSID_QuorSetupCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) Fail("class factory", hr);
  hr = factory->CreateInstance(nullptr, IID_IQuorSetupCtrl, reinterpret_cast<void**>(&library.control));
  factory->Release();
  if (FAILED(hr)) Fail("CreateInstance", hr);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) Fail("usage: setup_bench <entries> <rounds> <label>=<dll>...");
  const int entries = std::atoi(argv[1]);
  const int rounds = std::atoi(argv[2]);
  ::CoInitialize(nullptr);
  std::vector<Library> libraries(static_cast<size_t>(argc - 3));
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    libraries[i - 3].label = arg.substr(0, arg.find('='));
    if (arg != "platform") Load(libraries[i - 3], arg.substr(arg.find('=') + 1));
  }
  WriteWorld(entries);
  BSTR empty = ::SysAllocString(L"");
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < libraries.size(); ++k) {
      Library& library = libraries[(k + round) % libraries.size()];  // alternate who goes first
      const std::string folder = TempFolder() + "bench-templates-" + std::to_string(round) + "-" + library.label;
      RemoveFolder(folder);
      ::CreateDirectoryA(folder.c_str(), nullptr);
      UseTemplateFolder(folder);
      ::SHDeleteKeyA(HKEY_CURRENT_USER, kProductKey);
      HRESULT hr = S_OK;
      const auto target = [&](int i) { return folder + "\\Bench Template " + std::to_string(i) + ".dot"; };
      library.copy.push_back(talvex::bench::Seconds([&] {
        if (library.control) {
          hr = library.control->SetupQuorClient(empty);
        } else {
          for (int i = 0; i < entries; ++i)
            if (!::CopyFileA((SystemFolder() + SourceName(i)).c_str(), target(i).c_str(), FALSE)) hr = E_FAIL;
        }
      }));
      if (hr != S_OK) Fail("copy pass", hr);
      library.presence.push_back(talvex::bench::Seconds([&] {
        if (library.control) {
          hr = library.control->SetupQuorClient(empty);
        } else {
          for (int i = 0; i < entries; ++i) {
            WIN32_FIND_DATAA found;
            HANDLE search = ::FindFirstFileA(target(i).c_str(), &found);
            if (search == INVALID_HANDLE_VALUE) hr = E_FAIL; else ::FindClose(search);
          }
        }
      }));
      if (hr != S_OK) Fail("presence pass", hr);
      RemoveFolder(folder);
    }
  }
  ::SysFreeString(empty);
  RemoveWorld(entries);
  for (const Library& library : libraries)
    std::printf("setup %d %s copy %.3f presence %.3f\n", entries, library.label.c_str(), Median(library.copy),
                Median(library.presence));
  return 0;
}
