#pragma once
// Reading the library's log "C:\Talvex.txt" back in tests. Tests that use these take the ctest
// resource lock of the log, because every test process of a prefix shares the one file.
#include <string>
#include <vector>

namespace talvex::test {

std::string ReadLogText();
void ClearLog();
// The messages of the log's entries, in order, with their CR LF turned back into "\n". Checks the
// entry layout on the way (empty line, blank + time stamp line, message); a malformed log yields
// an entry "<malformed log>".
std::vector<std::string> LogMessages();

}  // namespace talvex::test
