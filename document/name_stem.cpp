#include "document/name_stem.h"

namespace talvex::document {

NameStem CurrentNameStem() noexcept {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return NameStem{now.dwHighDateTime, now.dwLowDateTime};
}

}  // namespace talvex::document
