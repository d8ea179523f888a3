#pragma once
// The diagnostic log: one time-stamped entry appended to "C:\Talvex.txt" per failure.

namespace talvex {

// printf-style; never fails and never disturbs the caller (its last-error value included).
void WriteLog(const char* format, ...) noexcept;

// The log's fixed location.
extern const char kLogPath[];

}  // namespace talvex
