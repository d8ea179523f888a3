#include "tests/support/standin.h"

#include <cstdlib>

#include <windows.h>
#include <tlhelp32.h>

#include "tests/support/files.h"
#include "tests/support/test_env.h"
#include "win/handles.h"

namespace talvex::test {
namespace {

const char kFolder[] = "C:\\standin";

std::string InFolder(const char* name) { return std::string(kFolder) + "\\" + name; }

// Ends every stand-in of this prefix still running: one that hangs must not outlive its test and
// write into the next one's record. Tests that start it hold the prefix's lock, so these are ours.
void EndRunningStandIns() {
  const HANDLE made = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (made == INVALID_HANDLE_VALUE) return;
  win::unique_handle snapshot(made);
  const std::wstring path = Widen(StandIn::Path());
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(made, &entry); more; more = ::Process32NextW(made, &entry)) {
    if (::lstrcmpiW(entry.szExeFile, L"winword.exe") != 0) continue;
    win::unique_handle process(
        ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!process) continue;
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (!::QueryFullProcessImageNameW(process.get(), 0, image, &size) || ::lstrcmpiW(image, path.c_str()) != 0) continue;
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), 5000);
  }
}

}  // namespace

StandIn::StandIn() : script_(Save(InFolder("script.txt"))), calls_(Save(InFolder("calls.txt"))) {
  ::CreateDirectoryA(kFolder, nullptr);
  RemoveFile(calls_.path);
  Instruct("none");
}

StandIn::~StandIn() {
  EndRunningStandIns();
  Restore(script_);
  Restore(calls_);
}

std::string StandIn::Path() {
  // The harness names it; otherwise it is beside the test programs.
  const std::string named = EnvOr("TALVEX_STANDIN", "");
  if (!named.empty()) return named;
  char exe[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string tests(exe);
  tests.erase(tests.find_last_of('\\'));  // ...\tests\bin
  tests.erase(tests.find_last_of('\\'));  // ...\tests
  return tests + "\\standin\\winword.exe";
}

void StandIn::Instruct(const std::string& signal, const std::string& upload_url) {
  std::string script = "signal=" + signal + "\n";
  if (!upload_url.empty()) script += "upload=" + upload_url + "\n";
  WriteBytes(script_.path, script);
}

std::vector<std::string> StandIn::Record() const {
  std::vector<std::string> lines;
  std::string text;
  ReadBytes(calls_.path, text);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

size_t StandIn::Finished() const {
  size_t finished = 0;
  for (const std::string& line : Record()) finished += line == "done";
  return finished;
}

std::vector<int> StandIn::ShowCommands() const {
  std::vector<int> shows;
  for (const std::string& line : Record()) {
    if (line.compare(0, 5, "show ") == 0) shows.push_back(std::atoi(line.c_str() + 5));
  }
  return shows;
}

StandIn::SavedFile StandIn::Save(const std::string& path) {
  SavedFile file;
  file.path = path;
  file.existed = ReadBytes(path, file.bytes);
  return file;
}

void StandIn::Restore(const SavedFile& file) {
  if (file.existed) {
    WriteBytes(file.path, file.bytes);
  } else {
    RemoveFile(file.path);
  }
}

}  // namespace talvex::test
