#include "transfer/http_exchange.h"

#include <msxml2.h>

#include <cctype>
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

// Only the web is fetched: a "file:" or other URL would let a page copy local files or reach
// other handlers through the component.
const HRESULT kUnknownProtocol = static_cast<HRESULT>(0x800C000DL);  // INET_E_UNKNOWN_PROTOCOL
// No HTTP answer at all: the component reports status 0 when the connection closed unanswered.
const HRESULT kNoAnswer = E_FAIL;
// The body ended before the length the server announced.
const HRESULT kBodyCutShort = HRESULT_FROM_WIN32(12030L);  // ERROR_INTERNET_CONNECTION_ABORTED

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
  }
  return true;
}

bool IsWebUrl(const char* url) {
  return url && (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"));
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

// The length a plain response announced; false when there is none to hold the body to: no
// header, a value that is not one number, or a compressed body (its length is the compressed one).
// `digits` keeps the value as the server wrote it, for the log.
bool AnnouncedLength(IXMLHTTPRequest* request, unsigned long long& length, std::string& digits) {
  if (!ResponseHeader(request, L"Content-Encoding").empty()) return false;
  const std::wstring text = ResponseHeader(request, L"Content-Length");
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return false;
  const size_t last = text.find_last_not_of(L" \t");
  length = 0;
  digits.clear();
  for (size_t i = first; i <= last; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    digits += static_cast<char>(text[i]);
    // Past any body an array can hold the count stops growing, so it cannot overflow.
    if (length <= 0xFFFFFFFFFull) length = length * 10 + static_cast<unsigned>(text[i] - L'0');
  }
  return true;
}

unsigned long long BodyLength(const VARIANT& body) {
  if (body.vt != (VT_ARRAY | VT_UI1) || !body.parray || ::SafeArrayGetDim(body.parray) != 1) return 0;
  LONG lower = 0, upper = -1;
  if (FAILED(::SafeArrayGetLBound(body.parray, 1, &lower)) || FAILED(::SafeArrayGetUBound(body.parray, 1, &upper)))
    return 0;
  return upper < lower ? 0 : static_cast<unsigned long long>(upper) - lower + 1;
}

HRESULT CreateRequest(win::com_ptr<IXMLHTTPRequest>& request) noexcept {
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(L"Msxml2.XMLHTTP", &clsid);
  if (FAILED(hr)) return hr;
  return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                            kIID_IXMLHTTPRequest, request.put_void());
}

long Exchange(const policy::ServerGate& gate, const char* method, const char* url, const VARIANT& body,
              VARIANT* response) {
  if (!gate.Allows(url)) return E_ACCESSDENIED;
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
  if (!IsWebUrl(url)) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->open() failed, HRESULT = %X \n Method: %s , Server: %s",
             static_cast<unsigned>(kUnknownProtocol), method, url ? url : "");
    return kUnknownProtocol;
  }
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
    return status == 0 ? kNoAnswer : status;
  }
  unsigned long long announced = 0;
  std::string announced_digits;
  const unsigned long long received = BodyLength(*response);
  if (AnnouncedLength(request.get(), announced, announced_digits) && received < announced) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->get_responseBody() Content-Length(%s) != nBodyLength(%s) \n "
             "Method: %s , Server: %s",
             announced_digits.c_str(), std::to_string(received).c_str(), method, url);
    return kBodyCutShort;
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

long XMLHttpRequest(const policy::ServerGate& gate, const char* method, const char* url, const VARIANT& body,
                    VARIANT* response) noexcept {
  try {
    return Exchange(gate, method, url, body, response);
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
