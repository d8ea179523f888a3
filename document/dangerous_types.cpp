#include "document/dangerous_types.h"

#include <shlwapi.h>

#include <cstring>
#include <string>

#include "win/ansi_text.h"

namespace talvex::document {
namespace {

// Types that start a program, a script or an installer when the shell opens them.
const char* const kCodeTypes[] = {
    ".exe", ".com", ".bat", ".cmd", ".scr", ".pif", ".cpl", ".msi", ".msp", ".mst", ".lnk", ".reg",
    ".hta", ".js",  ".jse", ".vbs", ".vbe", ".wsf", ".wsh", ".ws",  ".wsc", ".ps1", ".ps1xml", ".ps2",
    ".psc1", ".psm1", ".jar", ".application", ".gadget", ".inf", ".ins", ".isp", ".msc", ".scf", ".sct",
    ".shb", ".shs", ".url", ".vb", ".appref-ms", ".chm", ".hlp", ".mde", ".mda", ".ade", ".adp", ".crt",
    ".settingcontent-ms", ".library-ms", ".search-ms", ".diagcab", ".msh", ".mshxml", ".msh1", ".msh2",
    ".pl", ".py", ".pyw", ".rb", ".xbap", ".website",
    // Add-ins and packages that load or install code.
    ".xll", ".wll", ".xlam", ".vsto", ".appx", ".appxbundle", ".msix", ".msixbundle", ".appinstaller", ".msu",
    ".jnlp",
    // Disk images that mount and show their own programs.
    ".iso", ".img", ".vhd", ".vhdx",
    // Pages and pictures that run script in the browser that opens them.
    ".mht", ".mhtml", ".htm", ".html", ".xht", ".xhtml", ".svg",
    // Settings that name programs, connections or trust.
    ".theme", ".themepack", ".deskthemepack", ".rdp", ".cer", ".der", ".p7b", ".grp", ".its", ".mcf",
    ".printerexport", ".searchconnector-ms",
    // The rest of what the platform rates high risk or blocks as a mail attachment: databases and
    // projects with macros, shell and help scripts, compiled scripts, Visio files, data files.
    ".app", ".appcontent-ms", ".asp", ".aspx", ".asx", ".bas", ".bgi", ".cab", ".cnt", ".csh", ".fxp", ".hpj",
    ".htc", ".ksh", ".mad", ".maf", ".mag", ".mam", ".maq", ".mar", ".mas", ".mat", ".mau", ".mav", ".maw",
    ".mdb", ".mdt", ".mdw", ".mdz", ".msh1xml", ".msh2xml", ".ops", ".osd", ".pcd", ".plg", ".prf", ".prg",
    ".ps2xml", ".psc2", ".psd1", ".psdm1", ".pst", ".pyc", ".pyo", ".pyz", ".pyzw", ".tmp", ".udl", ".vbp",
    ".vsmacros", ".vss", ".vst", ".vsw", ".webpnp", ".wsb", ".xnk"};

// The type the shell will see: the last extension of the name, without the trailing dots and
// blanks that the file system drops ("x.pdf.exe. " opens as an ".exe").
std::string Canonical(const char* extension) {
  std::string text(extension);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  const std::string::size_type dot = text.find_last_of('.');
  if (dot != std::string::npos) text.erase(0, dot);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

ShellTypeTest& ShellTypeTestSeam() noexcept {
  static ShellTypeTest seam = {&::AssocIsDangerous};
  return seam;
}

bool RunsCodeWhenOpened(const char* extension) noexcept {
  if (!extension) return false;
  try {
    const std::wstring wide = win::WideFromAnsi(extension);
    if (ShellTypeTestSeam().assoc_is_dangerous(wide.c_str())) return true;
    const std::string canonical = Canonical(extension);
    for (const char* type : kCodeTypes) {
      if (canonical == type) return true;
    }
    return false;
  } catch (...) {
    return true;  // when in doubt, do not open
  }
}

}  // namespace talvex::document
