#pragma once
// The posix thread library under the MinGW C++ runtime takes a thread handle, an event and a
// thread-local slot for this DLL and never gives them back at unload, so the DLL answers the
// runtime's few thread calls itself (MinGW builds only).

namespace talvex::server {

#if defined(__MINGW32__)
// At a real unload: ends the calling thread's runtime data and gives the slots back.
void ReleaseRuntimeThreadData() noexcept;
#else
inline void ReleaseRuntimeThreadData() noexcept {}
#endif

}  // namespace talvex::server
