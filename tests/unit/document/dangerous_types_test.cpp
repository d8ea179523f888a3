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

// Add-ins, packages, disk images, script-carrying pages and settings files: each loads, installs,
// mounts or runs something when opened. Office documents are the system's own job and stay open.
TEST(DangerousTypes, AddInsPackagesImagesPagesAndSettingsAreRefused) {
  for (const char* extension :
       {".xll", ".wll", ".xlam", ".vsto", ".appx", ".appxbundle", ".msix", ".msixbundle", ".appinstaller", ".msu",
        ".jnlp", ".iso", ".img", ".vhd", ".vhdx", ".mht", ".mhtml", ".htm", ".html", ".xht", ".xhtml", ".svg",
        ".theme", ".themepack", ".deskthemepack", ".rdp", ".cer", ".crt", ".der", ".p7b", ".grp", ".its", ".mcf",
        ".printerexport", ".settingcontent-ms", ".library-ms", ".search-ms", ".searchconnector-ms", ".diagcab",
        ".website", ".HTML", ".svg. ", ".report.iso"})
    EXPECT_TRUE(RunsCodeWhenOpened(extension)) << extension;
  for (const char* extension : {".doc", ".docx", ".dot", ".xls", ".xlsx", ".ppt", ".pptx", ".rtf", ".wps", ".et",
                                ".pdf", ".txt", ".xml", ".png", ".jpg", ".zip", ".ofd"})
    EXPECT_FALSE(RunsCodeWhenOpened(extension)) << extension;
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
