#include "document/completion_signal.h"

namespace talvex::document {

HRESULT PostMsg() noexcept { return E_NOTIMPL; }
HRESULT PostCancelMsg() noexcept { return E_NOTIMPL; }

}  // namespace talvex::document
