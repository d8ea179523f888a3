#include "seal/seal_file_lock.h"

#include <cstdio>

#include "server/log.h"

namespace talvex::seal {

namespace {

// Long enough for a large picture converted by a writer ahead; a writer that hangs is not waited for.
const DWORD kWaitMs = 30000;

// One name per seal file, however its path is cased: a path does not fit a mutex name, and its
// backslashes would name folders of the object namespace.
void MutexName(const char* path, char (&name)[64]) {
  char upper[MAX_PATH] = {};
  DWORD length = 0;
  while (length < MAX_PATH - 1 && path[length]) {
    upper[length] = path[length];
    ++length;
  }
  ::CharUpperBuffA(upper, length);
  unsigned long long hash = 14695981039346656037ull;  // FNV-1a
  for (const char* c = upper; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  std::snprintf(name, sizeof name, "Local\\Talvex.SealSign.%016llx", hash);
}

}  // namespace

SealFileLock::SealFileLock(const char* sealFilePath) noexcept {
  char name[64];
  MutexName(sealFilePath, name);
  mutex_.reset(::CreateMutexA(nullptr, FALSE, name));
  if (!mutex_) {
    WriteLog("StringToImage -- CreateMutex failed, LastError = %X", static_cast<unsigned>(::GetLastError()));
    return;
  }
  hold_.emplace(mutex_.get(), kWaitMs);
  if (!hold_->held())
    WriteLog("StringToImage -- WaitForSingleObject failed, Result = %X, LastError = %X",
             static_cast<unsigned>(hold_->wait_result()), static_cast<unsigned>(::GetLastError()));
}

}  // namespace talvex::seal
