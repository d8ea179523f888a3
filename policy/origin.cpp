#include "policy/origin.h"

#include <shlwapi.h>
#include <urlmon.h>

#include <cwctype>

#include "win/automation.h"
#include "win/com_ptr.h"
#include "win/late_bound.h"

namespace talvex::policy {
namespace {

win::com_ptr<IUri> Parse(const wchar_t* url) noexcept {
  win::com_ptr<IUri> uri;
  if (!url || !*url) return uri;
  // urlmon is loaded when a policy is first parsed, so that hosts without one pay nothing for it.
  if (FAILED(win::late::CreateUri(url, Uri_CREATE_CANONICALIZE, 0, uri.put()))) uri.reset();
  return uri;
}

std::wstring AsciiHost(const wchar_t* host) {
  wchar_t ascii[256];
  const int length = ::IdnToAscii(0, host, -1, ascii, 256);
  std::wstring result = length > 0 ? std::wstring(ascii, static_cast<size_t>(length - 1)) : std::wstring(host);
  for (wchar_t& c : result) c = static_cast<wchar_t>(std::towlower(c));
  return result;
}

bool FromUri(IUri& uri, Origin& origin) {
  DWORD scheme = 0;
  if (FAILED(uri.GetScheme(&scheme)) || (scheme != URL_SCHEME_HTTP && scheme != URL_SCHEME_HTTPS)) return false;
  win::unique_bstr scheme_name, host;
  DWORD port = 0;
  if (FAILED(uri.GetSchemeName(scheme_name.put())) || FAILED(uri.GetHost(host.put())) ||
      FAILED(uri.GetPort(&port)) || !host || !*host.get())
    return false;
  origin.scheme = scheme_name.get();
  origin.host = AsciiHost(host.get());
  origin.port = port;
  origin.any_subdomain = false;
  return true;
}

}  // namespace

bool OriginOfUrl(const wchar_t* url, Origin& origin) noexcept {
  try {
    win::com_ptr<IUri> uri = Parse(url);
    return uri && FromUri(*uri.get(), origin);
  } catch (...) {
    return false;
  }
}

bool OriginOfAllowedSite(const wchar_t* entry, Origin& origin) noexcept {
  try {
    if (!entry) return false;
    std::wstring text(entry);
    const size_t authority = text.find(L"://");
    const bool wildcard = authority != std::wstring::npos && text.compare(authority + 3, 2, L"*.") == 0;
    if (wildcard) text.erase(authority + 3, 2);
    if (!OriginOfUrl(text.c_str(), origin)) return false;
    origin.any_subdomain = wildcard;
    return true;
  } catch (...) {
    return false;
  }
}

bool OriginMatches(const Origin& allowed, const Origin& candidate) noexcept {
  if (allowed.scheme != candidate.scheme || allowed.port != candidate.port) return false;
  if (!allowed.any_subdomain) return allowed.host == candidate.host;
  const size_t domain = allowed.host.size();
  return candidate.host.size() > domain + 1 &&
         candidate.host.compare(candidate.host.size() - domain, domain, allowed.host) == 0 &&
         candidate.host[candidate.host.size() - domain - 1] == L'.';
}

std::wstring CanonicalUrl(const wchar_t* url) {
  win::com_ptr<IUri> uri = Parse(url);
  win::unique_bstr absolute, fragment;
  if (!uri || FAILED(uri->GetAbsoluteUri(absolute.put())) || !absolute) return std::wstring();
  std::wstring text(absolute.get(), ::SysStringLen(absolute.get()));
  if (SUCCEEDED(uri->GetFragment(fragment.put())) && fragment) {
    const size_t length = ::SysStringLen(fragment.get());
    if (length <= text.size() && text.compare(text.size() - length, length, fragment.get()) == 0)
      text.erase(text.size() - length);
  }
  return text;
}

std::string OriginText(const Origin& origin) {
  std::wstring text = origin.scheme + L"://" + origin.host + L":" + std::to_wstring(origin.port);
  std::string ascii;
  for (wchar_t c : text) ascii += (c > 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return ascii;
}

std::string DescribeUnparsedUrl(const wchar_t* url) {
  win::com_ptr<IUri> uri = Parse(url);
  win::unique_bstr scheme;
  if (!uri || FAILED(uri->GetSchemeName(scheme.put())) || !scheme || !*scheme.get()) return "(none)";
  std::string ascii;
  for (const wchar_t* c = scheme.get(); *c; ++c) ascii += (*c > 0x20 && *c < 0x7F) ? static_cast<char>(*c) : '?';
  return ascii + ":";
}

}  // namespace talvex::policy
