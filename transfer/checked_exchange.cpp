#include "transfer/checked_exchange.h"

#include <shlwapi.h>
#include <winhttp.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "policy/origin.h"
#include "server/log.h"
#include "transfer/http_exchange.h"
#include "win/ansi_text.h"
#include "win/automation.h"
#include "win/internet_handle.h"
#include "win/last_error.h"

namespace talvex::transfer {
namespace {

// What the platform's WinHTTP request object sends; servers that tell clients apart see the same.
const wchar_t kUserAgent[] = L"Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)";

// As many hops as the platform's components follow by themselves.
const int kMostHops = 10;

bool IsRedirect(LONG status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The value of a response header, or an empty text when the server sent none.
std::wstring ResponseHeader(HINTERNET request, const wchar_t* name) {
  DWORD size = 0;
  if (::WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, name, WINHTTP_NO_OUTPUT_BUFFER, &size,
                            WINHTTP_NO_HEADER_INDEX) ||
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return std::wstring();
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, name, &value[0], &size, WINHTTP_NO_HEADER_INDEX))
    return std::wstring();
  return std::wstring(value.c_str());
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

// One request of the chain.
struct Hop {
  std::wstring method;
  std::wstring url;
  bool sends_body;
};

// The request of one hop, ready to send: connected, redirects off, the body asked for unencoded.
// The step that failed is named in `step`.
HRESULT OpenHop(HINTERNET session, const Hop& hop, win::unique_hinternet& connection, win::unique_hinternet& request,
                const char*& step) {
  step = "open";
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(hop.url.c_str(), 0, 0, &parts)) return win::HResultFromLastError();
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  connection.reset(::WinHttpConnect(session, host.c_str(), parts.nPort, 0));
  if (!connection) return win::HResultFromLastError();
  const wchar_t* accept_types[] = {L"*/*", nullptr};
  request.reset(::WinHttpOpenRequest(connection.get(), hop.method.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     accept_types, parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return win::HResultFromLastError();
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  if (!::WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof(no_redirects)))
    return win::HResultFromLastError();
  step = "setRequestHeader";
  const std::wstring accept = std::wstring(kAcceptEncoding) + L": " + kIdentity;
  if (!::WinHttpAddRequestHeaders(request.get(), accept.c_str(), static_cast<DWORD>(-1),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
    return win::HResultFromLastError();
  return S_OK;
}

// Sends the request and reads the whole answer, as the request object's send() does.
HRESULT SendHop(HINTERNET request, const Hop& hop, const VARIANT& body, std::vector<unsigned char>& received) {
  const bool has_body = hop.sends_body && hop.method != L"GET" && body.vt == (VT_ARRAY | VT_UI1) && body.parray &&
                        ::SafeArrayGetDim(body.parray) == 1;
  win::SafeArrayDataLock lock(has_body ? body.parray : nullptr);
  if (has_body && FAILED(lock.result())) return lock.result();
  const DWORD size = has_body ? body.parray->rgsabound[0].cElements : 0;
  if (!::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, has_body ? lock.data() : WINHTTP_NO_REQUEST_DATA,
                            size, size, 0) ||
      !::WinHttpReceiveResponse(request, nullptr))
    return win::HResultFromLastError();
  received.clear();
  for (;;) {
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(request, &available)) return win::HResultFromLastError();
    if (available == 0) return S_OK;
    const size_t offset = received.size();
    received.resize(offset + available);
    DWORD read = 0;
    if (!::WinHttpReadData(request, &received[offset], available, &read)) return win::HResultFromLastError();
    received.resize(offset + read);
    if (read == 0) return S_OK;
  }
}

HRESULT Status(HINTERNET request, LONG& status) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &value, &size, WINHTTP_NO_HEADER_INDEX))
    return win::HResultFromLastError();
  status = static_cast<LONG>(value);
  return S_OK;
}

// The received bytes as the byte array callers get.
HRESULT StoreBody(const std::vector<unsigned char>& received, VARIANT* response) {
  win::unique_safearray array(::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(received.size())));
  if (!array) return E_OUTOFMEMORY;
  if (!received.empty()) {
    win::SafeArrayDataLock lock(array.get());
    if (FAILED(lock.result())) return lock.result();
    std::memcpy(lock.data(), received.data(), received.size());
  }
  ::VariantClear(response);
  response->vt = VT_ARRAY | VT_UI1;
  response->parray = array.release();
  return S_OK;
}

}  // namespace

long CheckedExchange(const policy::ServerGate& gate, const ExchangeCall& call, const VARIANT& body,
                     VARIANT* response) {
  // Each URL is requested as the policy's parser canonicalised it when it was checked.
  Hop hop{win::WideFromAnsi(call.method), policy::CanonicalUrl(win::WideFromAnsi(call.url).c_str()), true};
  if (!IsWebUrl(call.url) || !IsWebUrl(hop.url.c_str())) return StepFailed("open", kUnknownProtocol, call);
  // Synchronous: every call is done when it returns, so nothing writes into this frame later.
  win::unique_hinternet session(
      ::WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return StepFailed("open", win::HResultFromLastError(), call);

  std::vector<unsigned char> received;
  for (int hops = 0;; ++hops) {
    win::unique_hinternet connection, request;
    const char* step = "open";
    HRESULT hr = OpenHop(session.get(), hop, connection, request, step);
    if (FAILED(hr)) return StepFailed(step, hr, call);
    hr = SendHop(request.get(), hop, body, received);
    if (FAILED(hr)) return StepFailed("send", hr, call);
    LONG status = 0;
    hr = Status(request.get(), status);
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

    hr = StoreBody(received, response);
    if (FAILED(hr)) return StepFailed("get_responseBody", hr, call);
    if (const long failed = StatusResult(status, call)) return failed;
    return BodyResult(ResponseHeader(request.get(), L"Content-Encoding"),
                      ResponseHeader(request.get(), L"Content-Length"), *response, call);
  }
}

}  // namespace talvex::transfer
