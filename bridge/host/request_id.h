#pragma once
// The id of a request that is refused before it is parsed (too large, nested too deep, not valid
// JSON): found by a scan of its bytes in constant memory, so that even a request that is never
// kept can be answered with its id. Only a number under the top-level object's first "id" key
// counts; the browser may order the members any way, so the scan goes to the end.
#include <cstddef>
#include <string>

#include "bridge/host/json.h"

namespace talvex::bridge {

class RequestIdScan {
 public:
  void Feed(const char* data, size_t size);
  // The id found, or a null value when the bytes held none.
  Json Finish();

 private:
  enum class Expect { kKey, kColon, kValue, kNext };
  void Step(char c);
  void EndNumber();

  bool done_ = false;
  bool started_ = false;
  size_t depth_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
  Expect expect_ = Expect::kKey;
  bool reading_key_ = false;
  bool key_is_id_ = false;
  std::string key_;  // at most "id" and one byte more
  bool in_number_ = false;
  std::string number_;
  Json id_;
};

Json ScanRequestId(const std::string& frame);

}  // namespace talvex::bridge
