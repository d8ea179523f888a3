// The yardstick of the bridge benchmark: the least a native-messaging host can do, each frame
// read and written back as it came, on one thread, through the same loader as TalvexBridge.exe.
// Built a second time with WITH_BRIDGE_IMPORTS, it also imports what the bridge host imports
// (without calling any of it): the part of the start that is loading those libraries. Built with
// WITH_URL_PARSER, it imports nothing more but loads urlmon and parses one URL with it before its
// first answer, as the bridge host's origin check of the hello does: that check's part of the start.
#include <windows.h>
#if defined(WITH_BRIDGE_IMPORTS) || defined(WITH_URL_PARSER)
#include <ole2.h>
#include <urlmon.h>
#endif

#include <string>

namespace {

bool ReadFully(HANDLE in, char* data, DWORD size) {
  for (DWORD done = 0, got = 0; done < size; done += got)
    if (!::ReadFile(in, data + done, size - done, &got, nullptr) || got == 0) return false;
  return true;
}

}  // namespace

int main() {
#ifdef WITH_BRIDGE_IMPORTS
  void* volatile imports[] = {reinterpret_cast<void*>(&::CreateUri), reinterpret_cast<void*>(&::OleInitialize),
                              reinterpret_cast<void*>(&::SysAllocString), reinterpret_cast<void*>(&::PostMessageW)};
  (void)imports;
#endif
#ifdef WITH_URL_PARSER
  bool parsed = false;
#endif
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  std::string frame;
  for (;;) {
    unsigned char prefix[4];
    if (!ReadFully(in, reinterpret_cast<char*>(prefix), 4)) return 0;
    const DWORD length = prefix[0] | prefix[1] << 8 | prefix[2] << 16 | DWORD(prefix[3]) << 24;
    frame.assign(reinterpret_cast<char*>(prefix), 4);
    frame.resize(4 + length);
    if (length && !ReadFully(in, &frame[4], length)) return 0;
#ifdef WITH_URL_PARSER
    if (!parsed) {
      using CreateUriFunction = HRESULT(WINAPI*)(LPCWSTR, DWORD, DWORD_PTR, IUri**);
      const HMODULE urlmon = ::LoadLibraryW(L"urlmon.dll");
      const auto create = urlmon ? reinterpret_cast<CreateUriFunction>(
                                       reinterpret_cast<void (*)()>(::GetProcAddress(urlmon, "CreateUri")))
                                 : nullptr;
      IUri* uri = nullptr;
      if (!create || FAILED(create(L"http://127.0.0.1:8080", Uri_CREATE_CANONICALIZE, 0, &uri))) return 1;
      uri->Release();
      parsed = true;
    }
#endif
    DWORD put = 0;
    if (!::WriteFile(out, frame.data(), static_cast<DWORD>(frame.size()), &put, nullptr)) return 0;
  }
}
