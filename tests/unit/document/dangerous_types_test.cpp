// Downloaded files of types that run code are never opened.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include "document/dangerous_types.h"

namespace {

using talvex::document::RunsCodeWhenOpened;
using talvex::document::ShellTypeTestSeam;

TEST(DangerousTypes, WellKnownCodeTypesAreRefusedWhateverTheShellSays) {
  const struct {
    const char* extension;
    bool runs_code;
  } cases[] = {
      {".exe", true},   {".EXE", true},       {".Exe. ", true},     {".exe...", true}, {".bat", true},
      {".cmd", true},   {".com", true},       {".scr", true},       {".pif", true},    {".cpl", true},
      {".msi", true},   {".msp", true},       {".lnk", true},       {".reg", true},    {".hta", true},
      {".js", true},    {".jse", true},       {".vbs", true},       {".VBE", true},    {".wsf", true},
      {".wsh", true},   {".ps1", true},       {".jar", true},       {".pdf.exe", true}, {".pdf", false},
      {".doc", false},  {".xls", false},      {".txt", false},      {"", false},       {".exe.pdf", false},
      {"exe", false},   {".exex", false},     {".zzqq", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RunsCodeWhenOpened(c.extension), c.runs_code) << "'" << c.extension << "'";
  EXPECT_FALSE(RunsCodeWhenOpened(nullptr));
}

BOOL WINAPI EverythingIsDangerous(PCWSTR) { return TRUE; }

TEST(DangerousTypes, TheShellsVerdictIsHonoured) {
  const auto saved = ShellTypeTestSeam();
  ShellTypeTestSeam().assoc_is_dangerous = &EverythingIsDangerous;
  EXPECT_TRUE(RunsCodeWhenOpened(".pdf"));
  EXPECT_TRUE(RunsCodeWhenOpened(".zzqq"));
  ShellTypeTestSeam() = saved;
  EXPECT_FALSE(RunsCodeWhenOpened(".pdf"));
}

// Why the fixed list exists: this platform's shell answers "not dangerous" even for programs.
TEST(DangerousTypes, ThisPlatformsShellTestIsWeak) {
  if (::AssocIsDangerous(L".exe")) GTEST_SKIP() << "the shell classes .exe as dangerous here";
  EXPECT_FALSE(::AssocIsDangerous(L".bat"));
}

}  // namespace
