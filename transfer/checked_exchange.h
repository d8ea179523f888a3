#pragma once
// The exchange under a site policy: WinHTTP called synchronously with its own redirects turned
// off, each Location followed here once the gate allows it, so that no hop to a server the policy
// does not list is ever requested.
#include <windows.h>
#include <oleauto.h>

#include "policy/checks.h"
#include "transfer/exchange_steps.h"

namespace talvex::transfer {

// The steps, messages and result of the exchange; COM is initialised by the caller, who has
// checked the first URL.
long CheckedExchange(const policy::ServerGate& gate, const ExchangeCall& call, const VARIANT& body,
                     VARIANT* response);

}  // namespace talvex::transfer
