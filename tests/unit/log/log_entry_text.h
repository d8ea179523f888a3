#pragma once
// The message a concurrent log writer sends as its entry `index`: `size` bytes that name the
// writer and the entry and differ from every other entry's, with a line break inside.
#include <string>

namespace talvex::test {

inline std::string LogEntryText(int writer, int index, size_t size) {
  std::string text = "writer " + std::to_string(writer) + " entry " + std::to_string(index) + " ";
  const size_t line_break = size / 2;
  for (size_t i = text.size(); i < size; ++i)
    text += i == line_break ? '\n' : static_cast<char>('a' + (writer * 7 + index * 3 + i) % 26);
  return text.substr(0, size);
}

}  // namespace talvex::test
