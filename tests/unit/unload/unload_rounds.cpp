// Loads and unloads the DLL many times, as a browser does with an idle server (each load making a
// call whose failure the DLL catches), and prints what the process holds before and after:
// "handles <type> <before> <after>" per handle type and "tls-slots <before> <after>". The first rounds are not counted, so that what the platform sets up
// once is not taken for growth.
//
//   unload_rounds <free|cofree> <rounds> <dll path>
#include <windows.h>
#include <objbase.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "talvex.h"
#include "win/com_init.h"
#include "win/com_ptr.h"
#include "win/handles.h"

namespace {

using talvex::win::com_ptr;

const CLSID* const kClasses[] = {&CLSID_QuorFileCtrl, &CLSID_QuorWordCtrl, &CLSID_QuorSetupCtrl};
const int kWarmUpRounds = 3;

// GetProcessHandleCount answers 0 under Wine, so every handle value is asked about in turn; handle
// values are handed out lowest first, so a long run of unused ones ends the table.
std::map<std::string, int> CountHandlesByType() {
  using QueryObject = LONG(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  std::map<std::string, int> counts;
  const UINT_PTR kStep = 4, kUnusedRunEnd = 4096;
  UINT_PTR unused_run = 0;
  for (UINT_PTR value = kStep; unused_run < kUnusedRunEnd; value += kStep) {
    const HANDLE handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (!::GetHandleInformation(handle, &flags)) {
      unused_run += kStep;
      continue;
    }
    unused_run = 0;
    alignas(8) unsigned char buffer[512];
    ULONG length = 0;
    std::string type = "unknown";
    if (query && query(handle, ObjectTypeInformation, buffer, sizeof(buffer), &length) >= 0) {
      const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
      type.assign(name->Buffer, name->Buffer + name->Length / sizeof(wchar_t));
    }
    ++counts[type];
  }
  return counts;
}

// How many thread-local slots the process could still allocate.
int CountFreeTlsSlots() {
  std::vector<DWORD> slots;
  for (DWORD slot; (slot = ::TlsAlloc()) != TLS_OUT_OF_INDEXES;) slots.push_back(slot);
  for (DWORD slot : slots) ::TlsFree(slot);
  return static_cast<int>(slots.size());
}

// The setup control's one call, with a template folder and no list (the test sets them): the list
// reader throws and the call catches it, so every load's runtime makes its thread-local keys, which
// its unload must give back.
bool CallSetup(IUnknown* setup) {
  com_ptr<IQuorSetupCtrl> control;
  if (FAILED(setup->QueryInterface(IID_IQuorSetupCtrl, control.put_void()))) return false;
  return control->SetupQuorClient(nullptr) == E_UNEXPECTED;
}

bool CreateEachClass(IClassFactory* const* factories) {
  for (size_t i = 0; i < sizeof(kClasses) / sizeof(kClasses[0]); ++i) {
    com_ptr<IUnknown> object;
    if (FAILED(factories[i]->CreateInstance(nullptr, IID_IUnknown, object.put_void()))) return false;
    if (kClasses[i] == &CLSID_QuorSetupCtrl && !CallSetup(object.get())) return false;
  }
  return true;
}

// One round by LoadLibrary and FreeLibrary, creating an object of each class through the export.
bool RoundByFreeLibrary(const std::string& dll) {
  talvex::win::unique_hmodule module(::LoadLibraryA(dll.c_str()));
  if (!module) return false;
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  const auto get_class_object = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(::GetProcAddress(module.get(), "DllGetClassObject")));
  if (!get_class_object) return false;
  {
    com_ptr<IClassFactory> factories[3];
    for (size_t i = 0; i < 3; ++i) {
      if (FAILED(get_class_object(*kClasses[i], IID_IClassFactory, factories[i].put_void()))) return false;
    }
    IClassFactory* raw[3] = {factories[0].get(), factories[1].get(), factories[2].get()};
    if (!CreateEachClass(raw)) return false;
  }
  module.reset();
  return ::GetModuleHandleA(dll.c_str()) == nullptr;
}

// One round through COM: registered classes created, released and the idle server let go.
bool RoundByCoFreeUnusedLibraries() {
  for (const CLSID* clsid : kClasses) {
    com_ptr<IUnknown> object;
    if (FAILED(::CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()))) {
      return false;
    }
    if (clsid == &CLSID_QuorSetupCtrl && !CallSetup(object.get())) return false;
  }
  ::CoFreeUnusedLibraries();
  return ::GetModuleHandleW(L"Talvex.dll") == nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: unload_rounds <free|cofree> <rounds> <dll path>\n");
    return 2;
  }
  const bool by_com = std::string(argv[1]) == "cofree";
  const int rounds = std::atoi(argv[2]);
  const std::string dll = argv[3];
  talvex::win::ComApartmentScope com;
  // Held as any host holds them: Wine's comdlg32 leaves a mutex behind each time it is unloaded,
  // and only the DLL's own handles are counted here.
  std::vector<talvex::win::unique_hmodule> held;
  for (const char* name : {"comdlg32.dll", "shell32.dll", "shlwapi.dll", "version.dll", "oleaut32.dll", "msxml3.dll"}) {
    held.emplace_back(::LoadLibraryA(name));
  }
  const auto round = [&] { return by_com ? RoundByCoFreeUnusedLibraries() : RoundByFreeLibrary(dll); };

  for (int i = 0; i < kWarmUpRounds; ++i) {
    if (!round()) {
      std::printf("FAIL: warm-up round %d\n", i);
      return 1;
    }
  }
  const std::map<std::string, int> handles_before = CountHandlesByType();
  const int slots_before = CountFreeTlsSlots();
  for (int i = 0; i < rounds; ++i) {
    if (!round()) {
      std::printf("FAIL: round %d\n", i);
      return 1;
    }
  }
  std::map<std::string, int> handles_after = CountHandlesByType();
  const int slots_after = CountFreeTlsSlots();

  for (const auto& entry : handles_before) handles_after.emplace(entry.first, 0);
  for (const auto& entry : handles_after) {
    const auto before = handles_before.find(entry.first);
    std::printf("handles %s %d %d\n", entry.first.c_str(), before == handles_before.end() ? 0 : before->second,
                entry.second);
  }
  std::printf("tls-slots %d %d\n", slots_before, slots_after);
  std::printf("rounds %d\n", rounds);
  return 0;
}
