#pragma once
// What both ways of making an exchange share: the messages of the failing steps, the status rule
// and the check that a body is whole. Method and Server always name what the caller passed.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace talvex::transfer {

struct ExchangeCall {
  const char* method;
  const char* url;
};

// Only the web is fetched: a "file:" or other URL would let a page copy local files or reach
// other handlers through the component.
const HRESULT kUnknownProtocol = static_cast<HRESULT>(0x800C000DL);  // INET_E_UNKNOWN_PROTOCOL
// No HTTP answer at all: the component reports status 0 when the connection closed unanswered.
const HRESULT kNoAnswer = E_FAIL;
// The body ended before the length the server announced.
const HRESULT kBodyCutShort = HRESULT_FROM_WIN32(12030L);  // ERROR_INTERNET_CONNECTION_ABORTED
// A body coded although an unencoded one was asked for: nothing tells whether it is whole.
const HRESULT kUnaskedEncoding = HRESULT_FROM_WIN32(12152L);  // ERROR_WINHTTP_INVALID_SERVER_RESPONSE

// Every request asks for the body as it is, so that an announced length is the body's own.
extern const wchar_t kAcceptEncoding[];
extern const wchar_t kIdentity[];

bool IsWebUrl(const char* url);
bool IsWebUrl(const wchar_t* url);

// Writes "XMLHttpRequest -- IXMLHTTPRequestPtr-><step>() failed, HRESULT = %X ..." and answers `hr`.
long StepFailed(const char* step, HRESULT hr, const ExchangeCall& call);
// 0 for status 200; otherwise writes the nStatus message and answers the status (kNoAnswer for 0).
long StatusResult(LONG status, const ExchangeCall& call);
// 0 when nothing the server sent says the body is not whole; otherwise writes why and fails.
long BodyResult(const std::wstring& content_encoding, const std::wstring& content_length, const VARIANT& body,
                const ExchangeCall& call);

}  // namespace talvex::transfer
