#pragma once
// The small JSON the bridge speaks: objects, arrays, strings (UTF-8), integers, booleans, null.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace talvex::bridge {

class Json {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Json() = default;
  static Json Bool(bool value);
  static Json Number(double value);
  static Json String(std::string value);
  static Json Array();
  static Json Object();

  Kind kind() const { return kind_; }
  bool is_string() const { return kind_ == Kind::kString; }
  bool is_number() const { return kind_ == Kind::kNumber; }
  const std::string& text() const { return text_; }
  double number() const { return number_; }
  bool boolean() const { return boolean_; }
  const std::vector<Json>& items() const { return items_; }
  bool has(const std::string& name) const;
  // A member of an object, or a null value when there is none.
  const Json& operator[](const std::string& name) const;

  Json& Set(const std::string& name, Json value);
  Json& Push(Json value);

  std::string Serialize() const;
  // False for anything that is not one whole JSON text as RFC 8259 defines it (UTF-8 checked,
  // trailing bytes included), for duplicate member names, and for texts nested deeper or holding
  // more values than a request needs.
  static bool Parse(const std::string& text, Json& out);

 private:
  Kind kind_ = Kind::kNull;
  bool boolean_ = false;
  double number_ = 0;
  std::string text_;
  std::vector<Json> items_;
  std::map<std::string, Json> members_;
};

}  // namespace talvex::bridge
