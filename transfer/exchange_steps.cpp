#include "transfer/exchange_steps.h"

#include <cctype>
#include <cwctype>

#include "server/log.h"

namespace talvex::transfer {
namespace {

template <typename Char>
bool StartsWithNoCase(const Char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (*text == 0 || static_cast<unsigned>(*text) > 0x7F ||
        std::tolower(static_cast<unsigned char>(*text)) != *prefix)
      return false;
  }
  return true;
}

template <typename Char>
bool IsWeb(const Char* url) {
  return url && (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"));
}

// The length a response announced; false when there is none to hold the body to: no header or a
// value that is not one number. `digits` keeps the value as the server wrote it, for the log.
bool AnnouncedLength(const std::wstring& text, unsigned long long& length, std::string& digits) {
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

std::string Printable(const std::wstring& text) {
  std::string ascii;
  for (wchar_t c : text) ascii += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return ascii;
}

bool IsIdentity(const std::wstring& coding) {
  const size_t first = coding.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return true;
  const size_t last = coding.find_last_not_of(L" \t");
  const std::wstring word = coding.substr(first, last - first + 1);
  if (word.size() != 8) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::towlower(word[i]) != kIdentity[i]) return false;
  return true;
}

}  // namespace

const wchar_t kAcceptEncoding[] = L"Accept-Encoding";
const wchar_t kIdentity[] = L"identity";

bool IsWebUrl(const char* url) { return IsWeb(url); }
bool IsWebUrl(const wchar_t* url) { return IsWeb(url); }

long StepFailed(const char* step, HRESULT hr, const ExchangeCall& call) {
  WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->%s() failed, HRESULT = %X \n Method: %s , Server: %s", step,
           static_cast<unsigned>(hr), call.method, call.url ? call.url : "");
  return hr;
}

long StatusResult(LONG status, const ExchangeCall& call) {
  if (status == 200) return 0;
  WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->get_status() nStatus(%d) != 200 \n Method: %s , Server: %s",
           static_cast<int>(status), call.method, call.url);
  return status == 0 ? kNoAnswer : status;
}

long BodyResult(const std::wstring& content_encoding, const std::wstring& content_length, const VARIANT& body,
                const ExchangeCall& call) {
  if (!IsIdentity(content_encoding)) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->get_responseBody() Content-Encoding(%s) not asked for \n "
             "Method: %s , Server: %s",
             Printable(content_encoding).c_str(), call.method, call.url);
    return kUnaskedEncoding;
  }
  unsigned long long announced = 0;
  std::string digits;
  const unsigned long long received = BodyLength(body);
  if (AnnouncedLength(content_length, announced, digits) && received < announced) {
    WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->get_responseBody() Content-Length(%s) != nBodyLength(%s) \n "
             "Method: %s , Server: %s",
             digits.c_str(), std::to_string(received).c_str(), call.method, call.url);
    return kBodyCutShort;
  }
  return 0;
}

}  // namespace talvex::transfer
