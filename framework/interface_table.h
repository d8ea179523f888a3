#pragma once
// A class's interface table: the interfaces it answers and how each is reached from the object,
// so that QueryInterface is one table per class instead of a chain of comparisons.
#include <windows.h>
#include <unknwn.h>

#include <cstddef>

namespace talvex::fw {

template <class T>
struct InterfaceEntry {
  const IID* iid;
  void* (*cast)(T* object) noexcept;
};

template <class T, class Interface>
void* InterfaceOf(T* object) noexcept {
  return static_cast<Interface*>(object);
}

// The interface of `object` that the table gives for `iid`; null when the class does not answer it.
template <class T, std::size_t N>
void* FindInTable(T* object, const InterfaceEntry<T> (&table)[N], REFIID iid) noexcept {
  for (const InterfaceEntry<T>& entry : table) {
    if (::IsEqualIID(*entry.iid, iid)) return entry.cast(object);
  }
  return nullptr;
}

}  // namespace talvex::fw
