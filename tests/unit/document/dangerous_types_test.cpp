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

// What the platform documents as dangerous to open, kept here independently of the code's list:
// the types its Attachment Manager rates high risk, and the attachment types its mail client
// blocks. Every one is refused.
const char* const kAttachmentManagerHighRisk[] = {
    ".ade", ".adp", ".app", ".asp", ".bas", ".bat", ".cer", ".chm", ".cmd", ".com", ".cpl", ".crt", ".csh",
    ".exe", ".fxp", ".hlp", ".hta", ".inf", ".ins", ".isp", ".its", ".js",  ".jse", ".ksh", ".lnk", ".mad",
    ".maf", ".mag", ".mam", ".maq", ".mar", ".mas", ".mat", ".mau", ".mav", ".maw", ".mda", ".mdb", ".mde",
    ".mdt", ".mdw", ".mdz", ".msc", ".msi", ".msp", ".mst", ".ops", ".pcd", ".pif", ".prf", ".prg", ".pst",
    ".reg", ".scf", ".scr", ".sct", ".shb", ".shs", ".tmp", ".url", ".vb",  ".vbe", ".vbs", ".vsmacros",
    ".vss", ".vst", ".vsw", ".ws",  ".wsc", ".wsf", ".wsh"};
const char* const kBlockedMailAttachments[] = {
    ".ade", ".adp", ".app", ".appcontent-ms", ".application", ".appref-ms", ".asp", ".aspx", ".asx", ".bas",
    ".bat", ".bgi", ".cab", ".cer", ".chm", ".cmd", ".cnt", ".com", ".cpl", ".crt", ".csh", ".der", ".diagcab",
    ".exe", ".fxp", ".gadget", ".grp", ".hlp", ".hpj", ".hta", ".htc", ".inf", ".ins", ".iso", ".isp", ".its",
    ".jar", ".jnlp", ".js", ".jse", ".ksh", ".lnk", ".mad", ".maf", ".mag", ".mam", ".maq", ".mar", ".mas",
    ".mat", ".mau", ".mav", ".maw", ".mcf", ".mda", ".mdb", ".mde", ".mdt", ".mdw", ".mdz", ".msc", ".msh",
    ".msh1", ".msh2", ".mshxml", ".msh1xml", ".msh2xml", ".msi", ".msp", ".mst", ".msu", ".ops", ".osd",
    ".pcd", ".pif", ".pl", ".plg", ".prf", ".prg", ".printerexport", ".ps1", ".ps1xml", ".ps2", ".ps2xml",
    ".psc1", ".psc2", ".psd1", ".psdm1", ".pst", ".py", ".pyc", ".pyo", ".pyw", ".pyz", ".pyzw", ".reg",
    ".scf", ".scr", ".sct", ".settingcontent-ms", ".shb", ".shs", ".theme", ".tmp", ".udl", ".url", ".vb",
    ".vbe", ".vbp", ".vbs", ".vhd", ".vhdx", ".vsmacros", ".vsw", ".webpnp", ".website", ".ws", ".wsb", ".wsc",
    ".wsf", ".wsh", ".xbap", ".xll", ".xnk"};

TEST(DangerousTypes, ThePlatformsDocumentedDangerousTypesAreRefused) {
  for (const char* extension : kAttachmentManagerHighRisk) EXPECT_TRUE(RunsCodeWhenOpened(extension)) << extension;
  for (const char* extension : kBlockedMailAttachments) EXPECT_TRUE(RunsCodeWhenOpened(extension)) << extension;
  // Office documents are the system's own job and stay open, as do plain pictures and archives.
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
