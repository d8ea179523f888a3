// The check of setup-list names and the join of a folder and a name, as plain routines on ANSI
// text. The harness runs this program under ACP 1252 and, with LC_ALL=zh_CN.UTF-8, under ACP 936,
// where the trail byte of a double-byte character may equal a backslash and is not one.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "setup/entry_name.h"
#include "setup/path_join.h"

namespace {

using talvex::setup::JoinPath;
using talvex::setup::StaysInFolder;

TEST(SetupEntryName, NamesThatStayInTheirFolder) {
  struct Case {
    const char* name;
    bool stays;
  };
  const Case cases[] = {
      {"Normal.dot", true},         {"Sub\\Normal.dot", true},  {"Sub/Normal.dot", true},
      {".\\Normal.dot", true},      {"\\Normal.dot", true},     {"a..b.dot", true},
      {"..dot", true},              {"", true},                 {"..", false},
      {"..\\x.dot", false},         {"a\\..\\..\\x.dot", false}, {"a/../x.dot", false},
      {"a\\..", false},             {"...\\x.dot", false},      {". .\\x.dot", false},
      {".. \\x.dot", false},        {"C:x.dot", false},         {"C:\\x.dot", false},
      {"x.dot:stream", false},      {"x.dot::$DATA", false},    {"\\\\server\\share\\x.dot", false},
      {"//server/share/x.dot", false}, {"\\\\?\\C:\\x.dot", false}, {"\\/x.dot", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StaysInFolder(c.name), c.stays) << c.name;
}

TEST(SetupEntryName, DoubleByteCharactersAreWholeCharacters) {
  if (::GetACP() != 936) GTEST_SKIP() << "needs ACP 936";
  // U+4E57 is 81 5C in code page 936.
  const std::string jo = "\x81\x5C";
  std::string path;
  EXPECT_TRUE(JoinPath("C:\\t\\" + jo, "x.dot", path));
  EXPECT_EQ(path, "C:\\t\\" + jo + "\\x.dot");
  EXPECT_TRUE(JoinPath("C:\\t\\" + jo + "\\", "x.dot", path));
  EXPECT_EQ(path, "C:\\t\\" + jo + "\\x.dot");
  EXPECT_TRUE(StaysInFolder(jo + "..\\x.dot"));
  EXPECT_TRUE(StaysInFolder(jo + ".dot"));
  EXPECT_FALSE(StaysInFolder(jo + "\\..\\x.dot"));
  EXPECT_FALSE(StaysInFolder(jo + ":x"));
}

}  // namespace
