#include "document/document_opening.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "document/dangerous_types.h"
#include "document/name_stem.h"
#include "document/word_processor.h"
#include "transfer/transfer_routines.h"
#include "win/ansi_text.h"
#include "win/late_bound.h"

namespace talvex::document {
namespace {

// Text limits in bytes, the terminating zero included.
constexpr size_t kPathLimit = MAX_PATH;
constexpr size_t kUrlLimit = MAX_PATH;
#ifdef TALVEX_SPREADSHEET
constexpr size_t kSpreadsheetUrlLimit = 1024;
#endif

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[512];
  const int needed = std::vsnprintf(small, sizeof(small), format, args);
  va_end(args);
  if (needed < 0) return std::string();
  if (static_cast<size_t>(needed) < sizeof(small)) return std::string(small, static_cast<size_t>(needed));
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(&text[0], text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(needed));
  return text;
}

bool Fits(const std::string& text, size_t limit) { return text.size() + 1 <= limit; }

// The user's temporary folder with its trailing backslash; false when the system reports none
// or it does not fit.
bool TemporaryFolder(std::string& folder) {
  char path[kPathLimit] = {};
  const DWORD length = ::GetTempPathA(sizeof(path), path);
  if (length == 0 || length >= sizeof(path)) return false;
  folder.assign(path, length);
  return true;
}

int ShellOpen(const char* file, const char* parameters) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(
      win::late::ShellExecuteA(nullptr, "Open", file, parameters, nullptr, SW_SHOWMAXIMIZED)));
}

// Downloads the document and its property file under one stem. The limits are checked before
// anything is fetched, so that no name is ever cut.
HRESULT FetchDocumentPair(OpeningHost& host, const policy::ServerGate& gate, BSTR DocumentFile, BSTR PropertyFile,
                          const char* document_extension, size_t url_limit, std::string& document_path) {
  const win::AnsiText document(DocumentFile);
  const win::AnsiText property(PropertyFile);
  if (!host.SetUpNotificationWindow()) return E_UNEXPECTED;
  std::string folder;
  if (!TemporaryFolder(folder)) return E_UNEXPECTED;
  const NameStem stem = CurrentNameStem();
  const std::string document_url = Format("%s&time=%0x%0x", document.c_str(), stem.high, stem.low);
  const std::string property_url = Format("%s&time=%0x%0x", property.c_str(), stem.high, stem.low);
  document_path = Format("%s%0x%0x%s", folder.c_str(), stem.high, stem.low, document_extension);
  const std::string property_path = Format("%s%0x%0x.xml", folder.c_str(), stem.high, stem.low);
  if (!Fits(document_url, url_limit) || !Fits(property_url, url_limit) || !Fits(document_path, kPathLimit) ||
      !Fits(property_path, kPathLimit))
    return E_UNEXPECTED;
  if (!transfer::GetUrlToFile(gate, document_url.c_str(), document_path.c_str())) return E_UNEXPECTED;
  if (!transfer::GetUrlToFile(gate, property_url.c_str(), property_path.c_str())) return E_UNEXPECTED;
  return S_OK;
}

#ifndef TALVEX_SPREADSHEET
// No application for the type: offer to keep the downloaded file elsewhere.
HRESULT OfferToSave(const std::string& local_path, const char* extension) {
  const std::wstring local = win::WideFromAnsi(local_path.c_str());
  wchar_t file[kPathLimit] = {};
  wchar_t title[64] = {};
  local.copy(file, kPathLimit - 1);
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = nullptr;
  dialog.lpstrFilter = L"\u6240\u6709\u6587\u4EF6(*.*)\0*.*\0";  // "所有文件(*.*)"
  dialog.lpstrFile = file;
  dialog.nMaxFile = kPathLimit;
  dialog.lpstrFileTitle = title;
  dialog.nMaxFileTitle = 64;
  dialog.lpstrInitialDir = L"c:\\";
  dialog.lpstrTitle = L"\u4FDD\u5B58";  // "保存"
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  if (!win::late::GetSaveFileNameW(&dialog)) return S_OK;  // cancelled, or the dialog failed

  std::wstring target(file);
  if (target.find(L'.') == std::wstring::npos) target += win::WideFromAnsi(extension);
  if (target.size() + 1 > kPathLimit) return E_UNEXPECTED;
  ::CopyFileW(local.c_str(), target.c_str(), FALSE);
  return S_OK;
}
#endif

}  // namespace

#ifndef TALVEX_SPREADSHEET

HRESULT OpenDocument(OpeningHost& host, const policy::ServerGate& gate, BSTR DocumentFile, BSTR PropertyFile) noexcept {
  try {
    std::string document_path;
    const HRESULT hr = FetchDocumentPair(host, gate, DocumentFile, PropertyFile, ".doc", kUrlLimit, document_path);
    if (FAILED(hr)) return hr;
    // Quoted, so that a temporary folder with blanks reaches the word processor as one argument.
    const std::string parameters = "\"" + document_path + "\"";
    // Started by its full path: a bare name would be looked for in the page's current folder first.
    const std::string word_processor = WordProcessorPath();
    const int answer = word_processor.empty() ? SE_ERR_FNF : ShellOpen(word_processor.c_str(), parameters.c_str());
    if (answer == SE_ERR_FNF || answer == SE_ERR_PNF) {
      // "本系统中公文只能用Microsoft Word 打开，请安装Microsoft Word后重试！", caption "打开公文"
      ::MessageBoxW(host.ControlWindow(),
                    L"\u672C\u7CFB\u7EDF\u4E2D\u516C\u6587\u53EA\u80FD\u7528Microsoft Word \u6253\u5F00"
                    L"\uFF0C\u8BF7\u5B89\u88C5Microsoft Word\u540E\u91CD\u8BD5\uFF01",
                    L"\u6253\u5F00\u516C\u6587", MB_OK);
    }
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT OpenURLFile(const policy::ServerGate& gate, BSTR UrlFile, BSTR FileExtName) noexcept {
  try {
    const win::AnsiText url(UrlFile);
    const win::AnsiText extension(FileExtName);
    if (std::strpbrk(extension.c_str(), "\\/:")) return E_UNEXPECTED;
    std::string folder;
    if (!TemporaryFolder(folder)) return E_UNEXPECTED;
    const NameStem stem = CurrentNameStem();
    const char* join = std::strchr(url.c_str(), '?') ? "%s&time=%0x%0x" : "%s?time=%0x%0x";
    const std::string download_url = Format(join, url.c_str(), stem.high, stem.low);
    const std::string local_path = Format("%s%0x%0x%s", folder.c_str(), stem.high, stem.low, extension.c_str());
    if (!Fits(download_url, kUrlLimit) || !Fits(local_path, kPathLimit)) return E_UNEXPECTED;
    if (!transfer::GetUrlToFile(gate, download_url.c_str(), local_path.c_str())) return E_UNEXPECTED;
    // Downloaded code is never run: the file stays in the folder, unopened.
    if (RunsCodeWhenOpened(extension.c_str())) return E_UNEXPECTED;
    if (ShellOpen(local_path.c_str(), nullptr) == SE_ERR_NOASSOC) return OfferToSave(local_path, extension.c_str());
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

#else

// The spreadsheet build opens the document through its association.
HRESULT OpenDocument(OpeningHost& host, const policy::ServerGate& gate, BSTR DocumentFile, BSTR PropertyFile) noexcept {
  try {
    std::string document_path;
    const HRESULT hr = FetchDocumentPair(host, gate, DocumentFile, PropertyFile, ".doc", kUrlLimit, document_path);
    if (FAILED(hr)) return hr;
    ShellOpen(document_path.c_str(), nullptr);
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT OpenExcel(OpeningHost& host, const policy::ServerGate& gate, BSTR DocumentFile, BSTR PropertyFile) noexcept {
  try {
    std::string document_path;
    const HRESULT hr =
        FetchDocumentPair(host, gate, DocumentFile, PropertyFile, ".xls", kSpreadsheetUrlLimit, document_path);
    if (FAILED(hr)) return hr;
    ShellOpen(document_path.c_str(), nullptr);
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

#endif

}  // namespace talvex::document
