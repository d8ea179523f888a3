#include "transfer/http_exchange.h"

#include <msxml2.h>

#include <new>
#include <string>

#include "server/log.h"
#include "win/ansi_text.h"
#include "win/automation.h"
#include "win/com_init.h"
#include "win/com_ptr.h"

namespace talvex::transfer {
namespace {

// Declared by the platform headers but defined in no import library.
const IID kIID_IXMLHTTPRequest = {0xED8C108D, 0x4349, 0x11D2, {0x91, 0xA4, 0x00, 0xC0, 0x4F, 0x79, 0x69, 0xE8}};

// An automation string of ANSI text, or a null owner when memory ran out.
win::unique_bstr BstrFromAnsi(const char* text) {
  return win::MakeBstr(win::WideFromAnsi(text).c_str());
}

HRESULT CreateRequest(win::com_ptr<IXMLHTTPRequest>& request) noexcept {
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(L"Msxml2.XMLHTTP", &clsid);
  if (FAILED(hr)) return hr;
  return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                            kIID_IXMLHTTPRequest, request.put_void());
}

long Exchange(const char* method, const char* url, const VARIANT& body, VARIANT* response) {
  // Declared first so that the component is released before COM is uninitialised.
  win::ComApartmentScope com;
  if (FAILED(com.result())) {
    WriteLog("XMLHttpRequest -- CoInitialize() failed, HRESULT = %X", static_cast<unsigned>(com.result()));
    return com.result();
  }
  win::com_ptr<IXMLHTTPRequest> request;
  HRESULT hr = CreateRequest(request);
  if (FAILED(hr)) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr.CreateInstance() failed, HRESULT = %X", static_cast<unsigned>(hr));
    return hr;
  }

  // Preparing the arguments writes no message when it fails.
  win::unique_bstr method_text = BstrFromAnsi(method);
  win::unique_bstr url_text = BstrFromAnsi(url);
  win::ScopedVariant synchronous;
  synchronous.SetShort(0);
  // Passed as both credential arguments; the component copies what it keeps.
  win::ScopedVariant no_credential;
  if (!method_text || !url_text || !no_credential.SetText(L"")) return E_OUTOFMEMORY;
  hr = request->open(method_text.get(), url_text.get(), *synchronous.get(), *no_credential.get(), *no_credential.get());
  if (FAILED(hr)) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->open() failed, HRESULT = %X \n Method: %s , Server: %s",
             static_cast<unsigned>(hr), method, url);
    return hr;
  }
  // The component takes its own copy of the body; the caller's variant stays as it is.
  hr = request->send(body);
  if (FAILED(hr)) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->send() failed, HRESULT = %X \n Method: %s , Server: %s",
             static_cast<unsigned>(hr), method, url);
    return hr;
  }
  hr = request->get_responseBody(response);
  if (FAILED(hr)) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->get_responseBody() failed, HRESULT = %X \n Method: %s , Server: %s",
             static_cast<unsigned>(hr), method, url);
    return hr;
  }
  LONG status = 0;
  hr = request->get_status(&status);
  if (FAILED(hr)) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->get_status() failed, HRESULT = %X \n Method: %s , Server: %s",
             static_cast<unsigned>(hr), method, url);
    return hr;
  }
  if (status != 200) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->get_status() nStatus(%d) != 200 \n Method: %s , Server: %s",
             static_cast<int>(status), method, url);
    return status;
  }
  hr = request->abort();
  if (FAILED(hr)) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->abort() failed, HRESULT = %X \n Method: %s , Server: %s",
             static_cast<unsigned>(hr), method, url);
    return hr;
  }
  return 0;
}

}  // namespace

long XMLHttpRequest(const char* method, const char* url, const VARIANT& body, VARIANT* response) noexcept {
  try {
    return Exchange(method, url, body, response);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

VARIANT NoRequestBody() noexcept {
  win::ScopedVariant missing;
  missing.SetError(DISP_E_PARAMNOTFOUND);
  return missing.release();
}

}  // namespace talvex::transfer
