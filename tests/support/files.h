#pragma once
// File helpers for tests.
#include <string>

namespace talvex::test {

bool ReadBytes(const std::string& path, std::string& bytes);
bool WriteBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
void RemoveFile(const std::string& path);
// The temporary folder, with its trailing backslash.
std::string TempDir();
// A fresh folder under the temporary folder.
std::string MakeTempFolder(const char* stem);

}  // namespace talvex::test
