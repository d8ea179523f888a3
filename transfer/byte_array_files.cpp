#include "transfer/byte_array_files.h"

#include <cstring>

#include "server/log.h"
#include "win/automation.h"
#include "win/handles.h"

namespace talvex::transfer {
namespace {

const VARTYPE kByteArray = VT_ARRAY | VT_UI1;

// Hands a new array over to the caller's variant.
void StoreByteArray(win::unique_safearray& array, VARIANT* out) noexcept {
  out->vt = kByteArray;
  out->parray = array.release();
}

bool WriteArrayToFile(const char* file_name, const VARIANT& data) {
  if (data.vt != kByteArray) {
    WriteLog("SaveDataFile -- ptData->vt(0X%X) != VT_ARRAY|VT_UI1(0x2011)", static_cast<unsigned>(data.vt));
    return false;
  }
  SAFEARRAY* array = data.parray;
  const UINT dimensions = array ? ::SafeArrayGetDim(array) : 0;
  if (dimensions != 1) {
    WriteLog("SaveDataFile -- SafeArrayGetDim() Dim(%d) != 1", static_cast<int>(dimensions));
    return false;
  }
  LONG lower = 0;
  HRESULT hr = ::SafeArrayGetLBound(array, 1, &lower);
  if (FAILED(hr)) {
    WriteLog("SaveDataFile -- SafeArrayGetLBound() failed HRESULT = %X", static_cast<unsigned>(hr));
    return false;
  }
  LONG upper = 0;
  hr = ::SafeArrayGetUBound(array, 1, &upper);
  if (FAILED(hr)) {
    WriteLog("SaveDataFile -- SafeArrayGetUBound() failed HRESULT = %X", static_cast<unsigned>(hr));
    return false;
  }
  // In 64 bits: the span of two 32-bit bounds (an upper bound of 0x7FFFFFFF, a negative lower
  // bound) does not fit a 32-bit signed value.
  const DWORD count = static_cast<DWORD>(static_cast<LONGLONG>(upper) + 1 - static_cast<LONGLONG>(lower));

  win::SafeArrayDataLock lock(array);
  if (FAILED(lock.result())) {
    WriteLog("SaveDataFile -- SafeArrayAccessData() failed HRESULT = %X", static_cast<unsigned>(lock.result()));
    return false;
  }
  win::unique_hfile file(
      ::CreateFileA(file_name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    WriteLog("SaveDataFile -- CreateFile() failed LastError = %X \n FileName: %s",
             static_cast<unsigned>(::GetLastError()), file_name);
    return false;
  }
  DWORD written = 0;
  if (!::WriteFile(file.get(), lock.data(), count, &written, nullptr)) {
    WriteLog("SaveDataFile -- WriteFile() failed LastError = %X \n FileName: %s",
             static_cast<unsigned>(::GetLastError()), file_name);
    return false;
  }
  if (written != count) {
    WriteLog("SaveDataFile -- WriteFile() failed UpperBounds - LowerBounds (%X) != dwBytesWritten (%X) \n FileName: %s",
             static_cast<unsigned>(count), static_cast<unsigned>(written), file_name);
    return false;
  }
  return true;
}

bool ReadFileToArray(const char* file_name, VARIANT* out) {
  win::unique_hfile file(
      ::CreateFileA(file_name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    WriteLog("OpenDataFile -- CreateFile() failed LastError = %X \n FileName: %s",
             static_cast<unsigned>(::GetLastError()), file_name);
    return false;
  }
  // A failing size query answers 0xFFFFFFFF as the low half, which the upper bound refuses.
  DWORD high = 0;
  const DWORD size = ::GetFileSize(file.get(), &high);
  if (high != 0 || size == 0 || size > kMaxDataFileSize) {
    WriteLog("OpenDataFile -- GetFileSize() failed FileSize: high : 0X%X , low : 0X%X", static_cast<unsigned>(high),
             static_cast<unsigned>(size));
    return false;
  }
  win::unique_safearray array(::SafeArrayCreateVector(VT_UI1, 0, size));
  if (!array) {
    WriteLog("OpenDataFile -- SafeArrayCreate() failed");
    return false;
  }
  {
    win::SafeArrayDataLock lock(array.get());
    if (FAILED(lock.result())) {
      WriteLog("OpenDataFile -- SafeArrayAccessData() failed HRESULT = %X", static_cast<unsigned>(lock.result()));
      return false;
    }
    DWORD read = 0;
    if (!::ReadFile(file.get(), lock.data(), size, &read, nullptr)) {
      WriteLog("OpenDataFile -- ReadFile() failed LastError = %X \n FileName: %s",
               static_cast<unsigned>(::GetLastError()), file_name);
      return false;
    }
    if (read != size) {
      WriteLog("OpenDataFile -- ReadFile() dwFileSize (%X) != dwBytesRead (%X) \n FileName: %s",
               static_cast<unsigned>(size), static_cast<unsigned>(read), file_name);
      return false;
    }
  }
  StoreByteArray(array, out);
  return true;
}

bool CopyTextToArray(const char* text, VARIANT* out) {
  const size_t length = text ? std::strlen(text) : 0;
  win::unique_safearray array(::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(length)));
  if (!array) {
    WriteLog("SetDataInfo -- SafeArrayCreate() failed");
    return false;
  }
  {
    win::SafeArrayDataLock lock(array.get());
    if (FAILED(lock.result())) {
      WriteLog("SetDataInfo -- SafeArrayAccessData() failed HRESULT = %X", static_cast<unsigned>(lock.result()));
      return false;
    }
    if (length != 0) std::memcpy(lock.data(), text, length);
  }
  StoreByteArray(array, out);
  return true;
}

}  // namespace

bool SaveDataFile(const char* file_name, const VARIANT& data) noexcept {
  try {
    return WriteArrayToFile(file_name, data);
  } catch (...) {
    WriteLog("SaveDataFile -- catch()");
    return false;
  }
}

bool OpenDataFile(const char* file_name, VARIANT* out) noexcept {
  try {
    return ReadFileToArray(file_name, out);
  } catch (...) {
    WriteLog("OpenDataFile -- catch()");
    return false;
  }
}

bool SetDataInfo(const char* text, VARIANT* out) noexcept {
  try {
    return CopyTextToArray(text, out);
  } catch (...) {
    WriteLog("SetDataInfo -- catch()");
    return false;
  }
}

}  // namespace talvex::transfer
