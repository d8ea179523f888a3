#include "transfer/checked_exchange.h"

#include <shlwapi.h>

#include <new>
#include <string>

#include "policy/origin.h"
#include "server/log.h"
#include "transfer/http_exchange.h"
#include "win/ansi_text.h"
#include "win/automation.h"
#include "win/com_ptr.h"

namespace talvex::transfer {

// The platform's WinHTTP request object (IWinHttpRequest), declared here because the MinGW
// headers have none; the members in the platform's order. Outside the unnamed namespace: there a
// compiler may conclude that nothing implements it and replace the calls.
struct WinHttpRequest : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE SetProxy(LONG setting, VARIANT server, VARIANT bypass) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCredentials(BSTR user, BSTR password, LONG flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Open(BSTR method, BSTR url, VARIANT asynchronous) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRequestHeader(BSTR header, BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResponseHeader(BSTR header, BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllResponseHeaders(BSTR* headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE Send(VARIANT body) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Status(LONG* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusText(BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResponseText(BSTR* body) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResponseBody(VARIANT* body) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResponseStream(VARIANT* body) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Option(LONG option, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Option(LONG option, VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WaitForResponse(VARIANT timeout, VARIANT_BOOL* succeeded) = 0;
  virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
};

namespace {

const CLSID kCLSID_WinHttpRequest = {0x2087C2F4, 0x2CEF, 0x4953, {0xA8, 0xAB, 0x66, 0x77, 0x9B, 0x67, 0x04, 0x95}};
const IID kIID_IWinHttpRequest = {0x016FE2EC, 0xB2C8, 0x45F8, {0xB2, 0x3B, 0x39, 0xE5, 0x3A, 0x75, 0x39, 0x6B}};
const LONG kEnableRedirects = 6;  // WinHttpRequestOption_EnableRedirects

// As many hops as the platform's components follow by themselves.
const int kMostHops = 10;

bool IsRedirect(LONG status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::wstring ResponseHeader(WinHttpRequest* request, const wchar_t* name) {
  win::unique_bstr header_name = win::MakeBstr(name);
  if (!header_name) throw std::bad_alloc();
  BSTR value = nullptr;
  const HRESULT hr = request->GetResponseHeader(header_name.get(), &value);
  win::unique_bstr owned(value);
  if (FAILED(hr) || !owned) return std::wstring();
  // Up to the first zero: Wine's object counts the terminating zero in the string's length.
  return std::wstring(owned.get());
}

// The Location resolved against the URL it answered; empty when it cannot be.
std::wstring NextHop(const std::wstring& from, const std::wstring& location) {
  if (location.empty()) return std::wstring();
  std::wstring combined(2084, L'\0');
  DWORD size = static_cast<DWORD>(combined.size());
  HRESULT hr = ::UrlCombineW(from.c_str(), location.c_str(), &combined[0], &size, 0);
  if (hr == E_POINTER) {  // `size` now holds what it needs, its terminating zero included
    combined.assign(size + 1, L'\0');
    hr = ::UrlCombineW(from.c_str(), location.c_str(), &combined[0], &size, 0);
  }
  if (FAILED(hr)) return std::wstring();
  combined.resize(size);
  return policy::CanonicalUrl(combined.c_str());
}

// One request of the chain, on the object made for the exchange.
struct Hop {
  std::wstring method;
  std::wstring url;
  bool sends_body;
};

}  // namespace

long CheckedExchange(const policy::ServerGate& gate, const ExchangeCall& call, const VARIANT& body,
                     VARIANT* response) {
  win::com_ptr<WinHttpRequest> request;
  HRESULT hr = ::CoCreateInstance(kCLSID_WinHttpRequest, nullptr, CLSCTX_INPROC_SERVER, kIID_IWinHttpRequest,
                                  request.put_void());
  if (FAILED(hr)) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr.CreateInstance() failed, HRESULT = %X", static_cast<unsigned>(hr));
    return hr;
  }
  // Each URL is requested as the policy's parser canonicalised it when it was checked.
  Hop hop{win::WideFromAnsi(call.method), policy::CanonicalUrl(win::WideFromAnsi(call.url).c_str()), true};
  win::unique_bstr accept_name = win::MakeBstr(kAcceptEncoding);
  win::unique_bstr accept_value = win::MakeBstr(kIdentity);
  win::ScopedVariant synchronous, no_redirects;
  synchronous.SetBool(false);
  no_redirects.SetBool(false);
  if (!accept_name || !accept_value) return E_OUTOFMEMORY;
  if (!IsWebUrl(call.url) || !IsWebUrl(hop.url.c_str())) return StepFailed("open", kUnknownProtocol, call);
  const VARIANT no_body = NoRequestBody();

  for (int hops = 0;; ++hops) {
    win::unique_bstr method_text = win::MakeBstr(hop.method.c_str());
    win::unique_bstr url_text = win::MakeBstr(hop.url.c_str());
    if (!method_text || !url_text) return E_OUTOFMEMORY;
    hr = request->Open(method_text.get(), url_text.get(), *synchronous.get());
    if (SUCCEEDED(hr)) hr = request->put_Option(kEnableRedirects, *no_redirects.get());
    if (FAILED(hr)) return StepFailed("open", hr, call);
    hr = request->SetRequestHeader(accept_name.get(), accept_value.get());
    if (FAILED(hr)) return StepFailed("setRequestHeader", hr, call);
    hr = request->Send(hop.sends_body ? body : no_body);
    if (FAILED(hr)) return StepFailed("send", hr, call);
    LONG status = 0;
    hr = request->get_Status(&status);
    if (FAILED(hr)) return StepFailed("get_status", hr, call);

    const std::wstring next = IsRedirect(status) && hops < kMostHops
                                  ? NextHop(hop.url, ResponseHeader(request.get(), L"Location"))
                                  : std::wstring();
    // A Location that cannot be resolved or parsed ends the chain at the redirect's status.
    if (!next.empty()) {
      if (!gate.Allows(next.c_str())) return E_ACCESSDENIED;
      if (!IsWebUrl(next.c_str())) return StepFailed("open", kUnknownProtocol, call);
      // As browsers do: 303 always, and 301 and 302 after a POST, go on as a GET without a body;
      // 307 and 308 repeat the request as it was.
      if (status == 303 || ((status == 301 || status == 302) && hop.method == L"POST")) {
        hop.method = L"GET";
        hop.sends_body = false;
      }
      hop.url = next;
      continue;
    }

    hr = request->get_ResponseBody(response);
    if (FAILED(hr)) return StepFailed("get_responseBody", hr, call);
    if (const long failed = StatusResult(status, call)) return failed;
    if (const long failed = BodyResult(ResponseHeader(request.get(), L"Content-Encoding"),
                                       ResponseHeader(request.get(), L"Content-Length"), *response, call))
      return failed;
    hr = request->Abort();
    if (FAILED(hr)) return StepFailed("abort", hr, call);
    return 0;
  }
}

}  // namespace talvex::transfer
