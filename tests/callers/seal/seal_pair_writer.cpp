// The second process of the seal-file race test: in each round it waits for the test's "go", calls
// StringToImage at once with its own picture and trailer, and answers "ok" or "failed".
//   seal_pair_writer <event stem> <rounds>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "talvex.h"
#include "tests/callers/seal/seal_pair.h"
#include "tests/support/com_scope.h"
#include "win/automation.h"
#include "win/com_ptr.h"
#include "win/handles.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string stem = argv[1];
  const int rounds = std::atoi(argv[2]);
  talvex::win::unique_handle go(::OpenEventA(SYNCHRONIZE, FALSE, (stem + "-go").c_str()));
  talvex::win::unique_handle ok(::OpenEventA(EVENT_MODIFY_STATE, FALSE, (stem + "-ok").c_str()));
  talvex::win::unique_handle failed(::OpenEventA(EVENT_MODIFY_STATE, FALSE, (stem + "-failed").c_str()));
  if (!go || !ok || !failed) return 3;
  talvex::test::ComScope com;
  talvex::win::com_ptr<IQuorFileCtrl> control;
  if (FAILED(talvex::test::CreateByProgId(L"Talvex.QuorFileCtrl", IID_IQuorFileCtrl, control.put_void()))) return 4;
  const talvex::test::SealWriter& me = talvex::test::kSealWriters[1];
  const talvex::win::unique_bstr text = talvex::win::MakeBstr(talvex::test::SealText(me).c_str());
  for (int round = 0; round < rounds; ++round) {
    if (::WaitForSingleObject(go.get(), 60000) != WAIT_OBJECT_0) return 5;
    const HRESULT hr = control->StringToImage(text.get(), me.colour, me.trailer_width, me.trailer_height);
    ::SetEvent(hr == S_OK ? ok.get() : failed.get());
  }
  return 0;
}
