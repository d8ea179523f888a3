#pragma once
// The web browser object a page's container offers as a service: only its location is real.
#include <windows.h>
#include <exdisp.h>

#ifdef __cplusplus
extern "C" {
#endif

// A browser object whose LocationURL is `url`; the caller releases it.
IWebBrowser2* CreateLocationOnlyBrowser(const wchar_t* url);

#ifdef __cplusplus
}
#endif
