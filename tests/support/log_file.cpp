#include "tests/support/log_file.h"

#include <windows.h>

#include <cctype>

#include "tests/support/files.h"

namespace talvex::test {
namespace {

const char kLog[] = "C:\\Talvex.txt";

bool IsTimeStamp(const std::string& line) {
  // " YYYY-MM-DD HH:MM:SS.mmm"
  static const char kShape[] = " 0000-00-00 00:00:00.000";
  if (line.size() != sizeof(kShape) - 1) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (kShape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

std::string ReadLogText() {
  std::string text;
  ReadBytes(kLog, text);
  return text;
}

void ClearLog() { ::DeleteFileA(kLog); }

std::vector<std::string> LogMessages() {
  const std::string text = ReadLogText();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) return {"<malformed log>"};  // every line ends in CR LF
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  std::vector<std::string> messages;
  size_t i = 0;
  while (i < lines.size()) {
    if (!lines[i].empty() || i + 2 >= lines.size() || !IsTimeStamp(lines[i + 1])) return {"<malformed log>"};
    std::string message = lines[i + 2];
    i += 3;
    // Continuation lines of a message that held "\n" run up to the next entry's empty line.
    while (i < lines.size() && !lines[i].empty()) message += "\n" + lines[i++];
    messages.push_back(message);
  }
  return messages;
}

}  // namespace talvex::test
