// A second process for the log tests: waits for the test's start event, then writes its entries.
//   log_writer <start event> <writer> <entries> <bytes>
#include <windows.h>

#include <cstdlib>

#include "server/log.h"
#include "tests/unit/log/log_entry_text.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  HANDLE start = ::OpenEventA(SYNCHRONIZE, FALSE, argv[1]);
  if (!start || ::WaitForSingleObject(start, 60000) != WAIT_OBJECT_0) return 3;
  ::CloseHandle(start);
  const int writer = std::atoi(argv[2]);
  const int entries = std::atoi(argv[3]);
  const size_t bytes = static_cast<size_t>(std::atoi(argv[4]));
  for (int i = 0; i < entries; ++i) talvex::WriteLog("%s", talvex::test::LogEntryText(writer, i, bytes).c_str());
  return 0;
}
