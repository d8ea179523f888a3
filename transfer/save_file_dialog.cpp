#include "transfer/save_file_dialog.h"

#include <cstddef>
#include <cstring>

#include "server/log.h"
#include "transfer/transfer_routines.h"

namespace talvex::transfer {
namespace {

// The structure as it stood before later platform versions added fields: 76 bytes in 32-bit code.
static_assert(sizeof(void*) != 4 || offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR) == 76,
              "the 76-byte save dialog description");

const DWORD kDialogFlags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;  // 0x802

// Copies as many whole characters of `text` as fit before the terminating zero, so that a
// double-byte character is never split.
void CopyWholeCharacters(const char* text, char (&buffer)[kDialogPathSize]) {
  std::memset(buffer, 0, sizeof(buffer));
  if (!text) return;
  const char* end = text;
  while (*end) {
    const char* next = ::CharNextA(end);
    if (next == end || static_cast<size_t>(next - text) > kDialogPathSize - 1) break;
    end = next;
  }
  std::memcpy(buffer, text, static_cast<size_t>(end - text));
}

}  // namespace

SaveDialogCalls& SaveDialogPlatform() noexcept {
  static SaveDialogCalls calls = {&::GetSaveFileNameA, &::CommDlgExtendedError};
  return calls;
}

HRESULT SaveUrlAs(const char* url, const char* suggested_name) {
  const HWND owner = ::GetActiveWindow();
  char file[kDialogPathSize];
  char name[kDialogPathSize];
  CopyWholeCharacters(suggested_name, file);
  CopyWholeCharacters(suggested_name, name);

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
    return GetUrlToFile(url, file) ? S_OK : E_UNEXPECTED;
  }
  const DWORD error = calls.extended_error();
  if (error == 0) return S_OK;  // cancelled
  WriteLog("SaveFileDialog -- GetSaveFileName failed Error = 0x%X", static_cast<unsigned>(error));
  return E_UNEXPECTED;
}

}  // namespace talvex::transfer
