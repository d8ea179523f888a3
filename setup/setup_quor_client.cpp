#include "setup/setup_quor_client.h"

namespace talvex::setup {

HRESULT SetupQuorClient(BSTR) noexcept { return E_NOTIMPL; }

}  // namespace talvex::setup
