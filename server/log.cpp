#include "server/log.h"

#include <windows.h>

#include <share.h>
#include <stdarg.h>
#include <stdio.h>

namespace talvex {

const char kLogPath[] = "C:\\Talvex.txt";

void WriteLog(const char* format, ...) noexcept {
  const DWORD last_error = ::GetLastError();
  // Text mode turns every "\n" into CR LF; others may have the file open at the same time.
  FILE* file = ::_fsopen(kLogPath, "a", _SH_DENYNO);
  if (file) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    fprintf(file, "\n %04d-%02d-%02d %02d:%02d:%02d.%03d\n", now.wYear, now.wMonth, now.wDay, now.wHour,
            now.wMinute, now.wSecond, now.wMilliseconds);
    va_list args;
    va_start(args, format);
    vfprintf(file, format, args);
    va_end(args);
    fputs("\n", file);
    fclose(file);
  }
  ::SetLastError(last_error);
}

}  // namespace talvex
