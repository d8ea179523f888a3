#pragma once
// Type descriptions served from the registered type library, loaded once per process and GUID.
#include <windows.h>
#include <oaidl.h>

namespace talvex::fw {

// Gives a new reference to the type description of `guid` (an interface or class of the module's
// type library, version 1.0), loading it on first use under the module's type-information lock.
HRESULT GetCachedTypeInfo(REFGUID guid, LCID lcid, ITypeInfo** out) noexcept;

}  // namespace talvex::fw
