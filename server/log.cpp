#include "server/log.h"

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "win/file_range_lock.h"
#include "win/handles.h"

namespace talvex {

const char kLogPath[] = "C:\\Talvex.txt";

namespace {

// Far past any real log, so that the lock keeps writers apart without blocking readers of the text.
const ULONGLONG kLockOffset = 0x7FFFFFFF00000000ull;
// A writer that holds the lock longer than this (a hung process) is not waited for.
const DWORD kLockTimeoutMs = 2000;

// The entry as the text-mode file of earlier versions wrote it: every "\n" as CR LF.
void AppendLines(std::string& entry, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') entry += '\r';
    entry += text[i];
  }
}

bool Format(std::string& out, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return false;
  out.resize(static_cast<size_t>(length) + 1);
  vsnprintf(&out[0], out.size(), format, args);
  out.resize(static_cast<size_t>(length));
  return true;
}

std::string MakeEntry(const SYSTEMTIME& now, const std::string& message) {
  char stamp[64];
  const int stamp_length = snprintf(stamp, sizeof stamp, "\n %04d-%02d-%02d %02d:%02d:%02d.%03d\n", now.wYear,
                                    now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  std::string entry;
  entry.reserve(message.size() + 64);
  AppendLines(entry, stamp, static_cast<size_t>(stamp_length));
  AppendLines(entry, message.data(), message.size());
  AppendLines(entry, "\n", 1);
  return entry;
}

// One write at the end of the file under the lock, so that entries of other threads and processes
// neither tear nor overwrite it.
void AppendEntry(const std::string& entry) {
  win::unique_hfile file(::CreateFileA(kLogPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  const win::FileRangeLock lock(file.get(), kLockOffset, kLockTimeoutMs);
  LARGE_INTEGER end = {};
  if (!::SetFilePointerEx(file.get(), end, nullptr, FILE_END)) return;
  DWORD written = 0;
  ::WriteFile(file.get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
}

}  // namespace

void WriteLog(const char* format, ...) noexcept {
  const DWORD last_error = ::GetLastError();
  try {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    std::string message;
    va_list args;
    va_start(args, format);
    const bool formatted = Format(message, format, args);
    va_end(args);
    if (formatted) AppendEntry(MakeEntry(now, message));
  } catch (...) {
    // No memory for the entry: the caller is not disturbed.
  }
  ::SetLastError(last_error);
}

}  // namespace talvex
