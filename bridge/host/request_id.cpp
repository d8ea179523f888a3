#include "bridge/host/request_id.h"

namespace talvex::bridge {
namespace {

constexpr size_t kLongestNumber = 40;

bool InNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

}  // namespace

void RequestIdScan::Feed(const char* data, size_t size) {
  for (size_t i = 0; i < size && !done_; ++i) Step(data[i]);
}

Json RequestIdScan::Finish() {
  if (in_number_) EndNumber();
  return id_;
}

void RequestIdScan::EndNumber() {
  in_number_ = false;
  // The first id key decides, whatever its value.
  done_ = true;
  Json number;
  if (number_.size() <= kLongestNumber && Json::Parse(number_, number) && number.is_number()) id_ = number;
}

void RequestIdScan::Step(char c) {
  if (in_string_) {
    if (escaped_) {
      escaped_ = false;
      key_ += '\\';  // an escaped key is never taken for "id"
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      in_string_ = false;
      if (reading_key_) {
        reading_key_ = false;
        key_is_id_ = key_ == "id";
      }
    } else if (reading_key_ && key_.size() < 3) {
      key_ += c;
    }
    return;
  }
  if (in_number_) {
    if (InNumber(c)) {
      if (number_.size() <= kLongestNumber) number_ += c;
      return;
    }
    EndNumber();
    return;
  }
  const bool top = depth_ == 1;
  switch (c) {
    case '{':
    case '[':
      if (depth_ == 0 && (started_ || c != '{')) {
        done_ = true;  // not an object: there is no id to find
        return;
      }
      started_ = true;
      if (top && expect_ == Expect::kValue) {
        if (key_is_id_) done_ = true;
        expect_ = Expect::kNext;
      }
      if (++depth_ == 1) expect_ = Expect::kKey;
      return;
    case '}':
    case ']':
      if (depth_ == 0 || --depth_ == 0) done_ = true;
      return;
    case '"':
      in_string_ = true;
      if (!top) return;
      if (expect_ == Expect::kKey) {
        reading_key_ = true;
        key_.clear();
        expect_ = Expect::kColon;
      } else if (expect_ == Expect::kValue) {
        if (key_is_id_) done_ = true;
        expect_ = Expect::kNext;
      }
      return;
    case ':':
      if (top && expect_ == Expect::kColon) expect_ = Expect::kValue;
      return;
    case ',':
      if (top) expect_ = Expect::kKey;
      return;
    case ' ':
    case '\t':
    case '\r':
    case '\n':
      return;
    default:
      if (!top || expect_ != Expect::kValue) return;
      expect_ = Expect::kNext;
      if (!key_is_id_) return;
      if (c != '-' && !(c >= '0' && c <= '9')) {
        done_ = true;
        return;
      }
      in_number_ = true;
      number_.assign(1, c);
      return;
  }
}

Json ScanRequestId(const std::string& frame) {
  RequestIdScan scan;
  scan.Feed(frame.data(), frame.size());
  return scan.Finish();
}

}  // namespace talvex::bridge
