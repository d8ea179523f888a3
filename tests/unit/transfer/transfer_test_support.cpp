#include "tests/unit/transfer/transfer_test_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tests/support/log_file.h"

namespace talvex::test {

const policy::ServerGate& NoPolicy() {
  static const policy::SitePolicy kNone;
  static const policy::ServerGate kGate(kNone);
  return kGate;
}

std::string BinarySample() {
  static const char kBytes[] = "\0\x01\r\n\x7F\x80\x9F\xA0\xE9\xFE\xFF\0end\0";
  return std::string(kBytes, sizeof(kBytes) - 1);
}

std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i & 0xFF);
  return bytes;
}

void MakeByteArray(const std::string& bytes, VARIANT* out, LONG lower_bound) {
  ::VariantClear(out);
  SAFEARRAYBOUND bound = {static_cast<ULONG>(bytes.size()), lower_bound};
  SAFEARRAY* array = ::SafeArrayCreate(VT_UI1, 1, &bound);
  ASSERT_NE(array, nullptr);
  void* data = nullptr;
  ASSERT_EQ(::SafeArrayAccessData(array, &data), S_OK);
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  ::SafeArrayUnaccessData(array);
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
}

std::string ArrayBytes(const VARIANT& value) {
  const std::string wrong = "<not a byte array>";
  if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray || ::SafeArrayGetDim(value.parray) != 1) return wrong;
  LONG lower = 0, upper = -1;
  ::SafeArrayGetLBound(value.parray, 1, &lower);
  ::SafeArrayGetUBound(value.parray, 1, &upper);
  void* data = nullptr;
  if (FAILED(::SafeArrayAccessData(value.parray, &data))) return wrong;
  std::string bytes(static_cast<const char*>(data), static_cast<size_t>(upper + 1 - lower));
  ::SafeArrayUnaccessData(value.parray);
  return bytes;
}

HeldFile::HeldFile(const std::string& path)
    : handle_(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}

HeldFile::~HeldFile() {
  if (held()) ::CloseHandle(handle_);
}

std::string Format(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

void LoggedTest::SetUp() { ClearLog(); }

std::vector<std::string> LoggedTest::Logged() const { return LogMessages(); }

}  // namespace talvex::test
