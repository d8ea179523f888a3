#pragma once
// Web origins (scheme, host, port) as the platform's URL parser gives them back.
#include <windows.h>

#include <string>

namespace talvex::policy {

struct Origin {
  std::wstring scheme;  // lower case, as the parser canonicalises it
  std::wstring host;    // lower case, international names in their ASCII form
  DWORD port = 0;       // the scheme's default port where the URL names none
  bool any_subdomain = false;  // an allowed-site entry written "scheme://*.domain"
};

// The origin of an http or https URL; false for every other scheme and for text the parser
// refuses. User names, passwords, paths and queries never enter the result.
bool OriginOfUrl(const wchar_t* url, Origin& origin) noexcept;

// An administrator's entry: an origin, optionally with a leading "*." before the host.
bool OriginOfAllowedSite(const wchar_t* entry, Origin& origin) noexcept;

// Whether `candidate` is the listed origin or, for a "*." entry, one of its subdomains (the bare
// domain itself is not).
bool OriginMatches(const Origin& allowed, const Origin& candidate) noexcept;

// The URL as the parser canonicalises it, without its fragment (never sent); empty when the parser
// refuses the text. A request made to this text reaches the origin OriginOfUrl reads from it, so
// no other parser can read another host out of what was checked.
std::wstring CanonicalUrl(const wchar_t* url);

// "scheme://host:port" for log lines, in ASCII.
std::string OriginText(const Origin& origin);

// What a log line names for a URL that has no web origin: its scheme, or a mark for none.
std::string DescribeUnparsedUrl(const wchar_t* url);

}  // namespace talvex::policy
