// A caller that ends the way careless hosts do: several threads call the library's objects
// through IDispatch and stay in their apartments, and main returns with nothing released and COM
// never uninitialised. (The threads wait when main returns: a thread killed by the process end in
// the middle of a call can leave the heap locked, and under Wine the C runtime's own clean-up then
// waits for that lock for good.) With "unload" it first uses the library, lets it go and checks that it was
// really unloaded, so the second load meets a module that was cleaned up once.
// Exit code 0 when every step worked; a crash at process end shows as a fault code instead.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstring>

namespace {

enum ExitCode : int { kOk = 0, kSetUpFailed = 2, kCallFailed = 3, kNotUnloaded = 4, kTimedOut = 5 };

const wchar_t* const kProgIds[] = {L"Talvex.QuorFileCtrl", L"Talvex.QuorWordCtrl", L"Talvex.QuorSetupCtrl"};
const wchar_t* const kMethods[] = {L"DownloadFile", L"OpenDocument", L"SetupQuorClient"};
constexpr int kThreads = 6;

IDispatch* Create(int which) {
  CLSID clsid;
  if (FAILED(::CLSIDFromProgID(kProgIds[which], &clsid))) return nullptr;
  IDispatch* object = nullptr;
  if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&object))))
    return nullptr;
  return object;
}

// One round of the three dispatch calls. The method is called without its arguments, so that the
// type information refuses it and nothing of the prefix changes.
bool CallRound(IDispatch* object, int which, ITypeInfo** kept_info) {
  ITypeInfo* info = nullptr;
  if (object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info) != S_OK || !info) return false;
  if (*kept_info) (*kept_info)->Release();
  *kept_info = info;  // the last one stays held at exit
  LPOLESTR names[] = {const_cast<LPOLESTR>(kMethods[which])};
  DISPID id = DISPID_UNKNOWN;
  if (object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) != S_OK) return false;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  ::VariantInit(&result);
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
  ::VariantClear(&result);
  return hr == DISP_E_BADPARAMCOUNT;
}

constexpr int kRounds = 5;

struct Caller {
  int which = 0;
  HANDLE done = nullptr;  // set once the rounds have been made
  volatile LONG ok = 0;
};

HANDLE g_never = nullptr;  // never set: the callers stay until the process ends

DWORD WINAPI CallerThread(void* argument) {
  Caller& caller = *static_cast<Caller*>(argument);
  if (FAILED(::CoInitialize(nullptr))) {
    ::SetEvent(caller.done);
    return 1;
  }
  IDispatch* object = Create(caller.which);
  ITypeInfo* info = nullptr;
  bool ok = object != nullptr;
  for (int round = 0; ok && round < kRounds; ++round) ok = CallRound(object, caller.which, &info);
  if (ok) ::InterlockedExchange(&caller.ok, 1);
  ::SetEvent(caller.done);
  // Holds its object and type information in its apartment until the process ends around it.
  ::WaitForSingleObject(g_never, INFINITE);
  return 0;
}

// Uses each class on this thread, releases everything and has COM unload the library.
int UseAndUnload() {
  if (FAILED(::CoInitialize(nullptr))) return kSetUpFailed;
  for (int which = 0; which < 3; ++which) {
    IDispatch* object = Create(which);
    if (!object) return kSetUpFailed;
    ITypeInfo* info = nullptr;
    const bool ok = CallRound(object, which, &info);
    info->Release();
    object->Release();
    if (!ok) return kCallFailed;
  }
  if (!::GetModuleHandleA("Talvex.dll")) return kSetUpFailed;
  ::CoFreeUnusedLibraries();
  if (::GetModuleHandleA("Talvex.dll")) return kNotUnloaded;
  // And once more by hand: a load and a real FreeLibrary with a class object taken and given back.
  char path[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableA("TALVEX_DLL", path, MAX_PATH);
  HMODULE module = length && length < MAX_PATH ? ::LoadLibraryA(path) : nullptr;
  if (!module) return kSetUpFailed;
  using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto get_class_object =
      reinterpret_cast<GetClassObjectFunc>(reinterpret_cast<void*>(::GetProcAddress(module, "DllGetClassObject")));
  CLSID clsid;
  IClassFactory* factory = nullptr;
  if (!get_class_object || FAILED(::CLSIDFromProgID(kProgIds[0], &clsid)) ||
      FAILED(get_class_object(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    return kSetUpFailed;
  factory->Release();
  ::FreeLibrary(module);
  if (::GetModuleHandleA("Talvex.dll")) return kNotUnloaded;
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "unload") == 0) {
    const int unloaded = UseAndUnload();
    if (unloaded != kOk) return unloaded;
  }
  if (FAILED(::CoInitialize(nullptr))) return kSetUpFailed;
  IDispatch* own = Create(1);  // held by the main thread to the end
  ITypeInfo* own_info = nullptr;
  if (!own || !CallRound(own, 1, &own_info)) return kCallFailed;

  g_never = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static Caller callers[kThreads];
  HANDLE done[kThreads] = {};
  for (int i = 0; i < kThreads; ++i) {
    callers[i].which = i % 3;
    callers[i].done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    done[i] = callers[i].done;
    HANDLE thread = ::CreateThread(nullptr, 0, &CallerThread, &callers[i], 0, nullptr);
    if (!g_never || !done[i] || !thread) return kSetUpFailed;
  }
  if (::WaitForMultipleObjects(kThreads, done, TRUE, 60000) != WAIT_OBJECT_0) return kTimedOut;
  for (const Caller& caller : callers)
    if (!caller.ok) return kCallFailed;
  return kOk;  // with the callers' apartments, objects and type information still alive
}
