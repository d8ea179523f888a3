#pragma once
// The diagnostic log: one time-stamped entry appended to "C:\Talvex.txt" per failure.

namespace talvex {

// Lets the compiler check the arguments of printf-like functions against their format.
#if defined(__GNUC__)
#define TALVEX_PRINTF_LIKE(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define TALVEX_PRINTF_LIKE(format_index, first_arg)
#endif

// printf-style; never fails and never disturbs the caller (its last-error value included).
TALVEX_PRINTF_LIKE(1, 2) void WriteLog(const char* format, ...) noexcept;

// The log's fixed location.
extern const char kLogPath[];

}  // namespace talvex
