/* A urlmon.dll planted beside a caller program: when anything loads it, it leaves a mark file
   beside itself, so that a test can tell whether the library picked it up. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    while (length > 0 && path[length - 1] != '\\') --length;
    if (length > 0 && length + sizeof("loaded.mark") <= MAX_PATH) {
      HANDLE mark;
      lstrcpyA(path + length, "loaded.mark");
      mark = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    }
  }
  return TRUE;
}
