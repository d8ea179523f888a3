#pragma once
// The save-as download: the platform's save dialog suggests a name, then the URL is downloaded
// into the file the user chose.
#include <windows.h>
#include <commdlg.h>

#include "policy/checks.h"

namespace talvex::transfer {

// S_OK when downloaded or cancelled, E_UNEXPECTED when the dialog or the download failed.
// A suggested name longer than kLongestSuggestion bytes is refused before the dialog is shown,
// like a failed dialog: the platform's dialog cannot hold it with a folder.
HRESULT SaveUrlAs(const policy::ServerGate& gate, const char* url, const char* suggested_name);

// The dialog's two platform calls. The platform never fails the dialog itself, so a unit test may
// replace them for its own duration to reach that branch; production uses the platform's.
struct SaveDialogCalls {
  BOOL(WINAPI* get_save_file_name)(LPOPENFILENAMEA);
  DWORD(WINAPI* extended_error)();
};
SaveDialogCalls& SaveDialogPlatform() noexcept;

// Size of the file and name buffers, the terminating zero included.
const size_t kDialogPathSize = MAX_PATH;
// The longest suggested name shown, in bytes.
const size_t kLongestSuggestion = 128;

}  // namespace talvex::transfer
