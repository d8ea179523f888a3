#pragma once
// What the transfer tests share: byte arrays built from and read back into strings, binary
// samples, files held open without sharing, and the log expectations.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "policy/checks.h"

namespace talvex::test {

// Bytes that text handling would damage: NUL, CR LF, bytes above 0x7F, 0xFF.
std::string BinarySample();
// `size` bytes running through every byte value.
std::string PatternBytes(size_t size);

// A one-dimensional byte array holding `bytes`, stored in `out` (which is cleared first).
void MakeByteArray(const std::string& bytes, VARIANT* out, LONG lower_bound = 0);
// The bytes of a one-dimensional byte array variant; "<not a byte array>" otherwise.
std::string ArrayBytes(const VARIANT& value);

// Holds a file open with share mode 0, as another program would, for its lifetime.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// The gate of a method whose object read no site policy.
const policy::ServerGate& NoPolicy();

// printf into a std::string, for expected log messages.
std::string Format(const char* format, ...);

// Clears the log first; the tests compare what the steps under test wrote.
class LoggedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // The messages logged since SetUp.
  std::vector<std::string> Logged() const;
};

}  // namespace talvex::test
