#include "transfer/save_file_dialog.h"

#include <cstddef>
#include <cstring>

#include "server/log.h"
#include "transfer/transfer_routines.h"
#include "win/late_bound.h"

namespace talvex::transfer {
namespace {

// The structure as it stood before later platform versions added fields: 76 bytes in 32-bit code.
static_assert(sizeof(void*) != 4 || offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR) == 76,
              "the 76-byte save dialog description");

const DWORD kDialogFlags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;  // 0x802

// Wine 8's dialog joins the folder it shows and the name in a 260-character buffer of its own and
// writes past its end when they do not fit: up to 7 characters over it fails with 0x3003, from 8
// over the process dies with the name's characters in its return address. The folder is the
// dialog's (the last one used, or the current one), so a suggestion is kept short enough to leave
// room for any folder a save dialog plausibly opens in: 128 bytes leave 131 characters for it.
static_assert(kLongestSuggestion + 131 + 1 == kDialogPathSize, "room for the folder");
const DWORD kNameDoesNotFit = FNERR_BUFFERTOOSMALL;  // 0x3003, as the dialog reports it

void CopySuggestion(const char* text, char (&buffer)[kDialogPathSize]) {
  std::memset(buffer, 0, sizeof(buffer));
  if (text) std::memcpy(buffer, text, std::strlen(text));
}

}  // namespace

SaveDialogCalls& SaveDialogPlatform() noexcept {
  static SaveDialogCalls calls = {&win::late::GetSaveFileNameA, &win::late::CommDlgExtendedError};
  return calls;
}

HRESULT SaveUrlAs(const policy::ServerGate& gate, const char* url, const char* suggested_name) {
  if (suggested_name && std::strlen(suggested_name) > kLongestSuggestion) {
    WriteLog("SaveFileDialog -- GetSaveFileName failed Error = 0x%X", static_cast<unsigned>(kNameDoesNotFit));
    return E_UNEXPECTED;
  }
  const HWND owner = ::GetActiveWindow();
  char file[kDialogPathSize];
  char name[kDialogPathSize];
  CopySuggestion(suggested_name, file);
  CopySuggestion(suggested_name, name);

  OPENFILENAMEA dialog;
  std::memset(&dialog, 0, sizeof(dialog));
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = "All\0*.*\0";
  dialog.nFilterIndex = 0;
  dialog.lpstrFile = file;
  dialog.nMaxFile = kDialogPathSize;
  dialog.lpstrFileTitle = name;
  dialog.nMaxFileTitle = kDialogPathSize;
  dialog.Flags = kDialogFlags;

  const SaveDialogCalls& calls = SaveDialogPlatform();
  if (calls.get_save_file_name(&dialog)) {
    file[kDialogPathSize - 1] = '\0';
    return GetUrlToFile(gate, url, file) ? S_OK : E_UNEXPECTED;
  }
  const DWORD error = calls.extended_error();
  if (error == 0) return S_OK;  // cancelled
  WriteLog("SaveFileDialog -- GetSaveFileName failed Error = 0x%X", static_cast<unsigned>(error));
  return E_UNEXPECTED;
}

}  // namespace talvex::transfer
