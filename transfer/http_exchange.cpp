#include "transfer/http_exchange.h"

#include <msxml2.h>

#include <new>
#include <string>

#include "server/log.h"
#include "transfer/checked_exchange.h"
#include "transfer/exchange_steps.h"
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

// The value of a response header, or an empty text when the server sent none.
std::wstring ResponseHeader(IXMLHTTPRequest* request, const wchar_t* name) {
  win::unique_bstr header_name = win::MakeBstr(name);
  if (!header_name) throw std::bad_alloc();
  BSTR value = nullptr;
  const HRESULT hr = request->getResponseHeader(header_name.get(), &value);
  win::unique_bstr owned(value);
  if (FAILED(hr) || !owned) return std::wstring();
  return std::wstring(owned.get(), ::SysStringLen(owned.get()));
}

HRESULT CreateRequest(win::com_ptr<IXMLHTTPRequest>& request) noexcept {
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(L"Msxml2.XMLHTTP", &clsid);
  if (FAILED(hr)) return hr;
  return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                            kIID_IXMLHTTPRequest, request.put_void());
}

// Without a site policy: one request through the platform's component, which follows redirects
// on its own.
long ComponentExchange(const ExchangeCall& call, const VARIANT& body, VARIANT* response) {
  win::com_ptr<IXMLHTTPRequest> request;
  HRESULT hr = CreateRequest(request);
  if (FAILED(hr)) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr.CreateInstance() failed, HRESULT = %X", static_cast<unsigned>(hr));
    return hr;
  }

  // Preparing the arguments writes no message when it fails.
  win::unique_bstr method_text = BstrFromAnsi(call.method);
  win::unique_bstr url_text = BstrFromAnsi(call.url);
  win::unique_bstr accept_name = win::MakeBstr(kAcceptEncoding);
  win::unique_bstr accept_value = win::MakeBstr(kIdentity);
  win::ScopedVariant synchronous;
  synchronous.SetShort(0);
  // Passed as both credential arguments; the component copies what it keeps.
  win::ScopedVariant no_credential;
  if (!method_text || !url_text || !accept_name || !accept_value || !no_credential.SetText(L"")) return E_OUTOFMEMORY;
  if (!IsWebUrl(call.url)) return StepFailed("open", kUnknownProtocol, call);
  hr = request->open(method_text.get(), url_text.get(), *synchronous.get(), *no_credential.get(), *no_credential.get());
  if (FAILED(hr)) return StepFailed("open", hr, call);
  hr = request->setRequestHeader(accept_name.get(), accept_value.get());
  if (FAILED(hr)) return StepFailed("setRequestHeader", hr, call);
  // The component takes its own copy of the body; the caller's variant stays as it is.
  hr = request->send(body);
  if (FAILED(hr)) return StepFailed("send", hr, call);
  hr = request->get_responseBody(response);
  if (FAILED(hr)) return StepFailed("get_responseBody", hr, call);
  LONG status = 0;
  hr = request->get_status(&status);
  if (FAILED(hr)) return StepFailed("get_status", hr, call);
  if (const long failed = StatusResult(status, call)) return failed;
  if (const long failed = BodyResult(ResponseHeader(request.get(), L"Content-Encoding"),
                                     ResponseHeader(request.get(), L"Content-Length"), *response, call))
    return failed;
  hr = request->abort();
  if (FAILED(hr)) return StepFailed("abort", hr, call);
  return 0;
}

long Exchange(const policy::ServerGate& gate, const ExchangeCall& call, const VARIANT& body, VARIANT* response) {
  if (!gate.Allows(call.url)) return E_ACCESSDENIED;
  // Declared first so that the component is released before COM is uninitialised.
  win::ComApartmentScope com;
  if (FAILED(com.result())) {
    WriteLog("XMLHttpRequest -- CoInitialize() failed, HRESULT = %X", static_cast<unsigned>(com.result()));
    return com.result();
  }
  // The component shows no redirect, so a policy's requests go where each hop can be checked.
  return gate.checks() ? CheckedExchange(gate, call, body, response) : ComponentExchange(call, body, response);
}

}  // namespace

long XMLHttpRequest(const policy::ServerGate& gate, const char* method, const char* url, const VARIANT& body,
                    VARIANT* response) noexcept {
  try {
    return Exchange(gate, ExchangeCall{method, url}, body, response);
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
