#pragma once
// The word-processor side of the completion channel: posts the finish or cancel message to the
// document control whose notification window "ActiveXWindow" names.
#include <windows.h>

namespace talvex::document {

constexpr UINT kFinishMessage = 0xA9;
constexpr UINT kCancelMessage = 0x203;

// Both always answer S_OK; the page learns the outcome from its events.
HRESULT PostMsg() noexcept;
HRESULT PostCancelMsg() noexcept;

}  // namespace talvex::document
