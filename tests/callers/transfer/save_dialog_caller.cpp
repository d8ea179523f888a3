// Calls the file control's SaveFileDialog once, with the server file and the suggested name of its
// command line, and ends with the call's result as its exit code.
//
//   save_dialog_caller <server file> <suggested name>
#include <windows.h>

#include "talvex.h"
#include "tests/support/com_scope.h"
#include "tests/support/test_env.h"
#include "win/automation.h"
#include "win/com_ptr.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  talvex::test::ComScope com;
  talvex::win::com_ptr<IQuorFileCtrl> control;
  if (com.result() != S_OK ||
      talvex::test::CreateByProgId(L"Talvex.QuorFileCtrl", IID_IQuorFileCtrl, control.put_void()) != S_OK)
    return 3;
  talvex::win::unique_bstr server_file = talvex::win::MakeBstr(talvex::test::Widen(argv[1]).c_str());
  talvex::win::unique_bstr local_file = talvex::win::MakeBstr(talvex::test::Widen(argv[2]).c_str());
  return static_cast<int>(control->SaveFileDialog(server_file.get(), local_file.get()));
}
