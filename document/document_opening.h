#pragma once
// The document control's opening methods: download into the temporary folder under a name made
// from the current time, then hand the file to the word processor or the associated application.
#include <windows.h>

#include "policy/checks.h"

namespace talvex::document {

// What opening needs from the control it runs in.
class OpeningHost {
 public:
  // Gives the control its notification window and publishes it; false when the control has no
  // client site, which fails the call.
  virtual bool SetUpNotificationWindow() noexcept = 0;
  // The owner of the message box: the control's window, or null.
  virtual HWND ControlWindow() const noexcept = 0;

 protected:
  ~OpeningHost() = default;
};

// `gate` is the control's site policy, for every request the method makes.
HRESULT OpenDocument(OpeningHost& host, const policy::ServerGate& gate, BSTR DocumentFile, BSTR PropertyFile) noexcept;
#ifdef TALVEX_SPREADSHEET
HRESULT OpenExcel(OpeningHost& host, const policy::ServerGate& gate, BSTR DocumentFile, BSTR PropertyFile) noexcept;
#else
HRESULT OpenURLFile(const policy::ServerGate& gate, BSTR UrlFile, BSTR FileExtName) noexcept;
#endif

}  // namespace talvex::document
