#include "bridge/host/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace talvex::bridge {
namespace {

constexpr int kMaxDepth = 8;
// A request has a handful of values; the bound keeps the parsed form of any frame near its size.
constexpr size_t kMaxValues = 1024;

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  bool Whole(Json& out) {
    if (!Value(out, 0)) return false;
    Skip();
    return pos_ == text_.size();
  }

 private:
  void Skip() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    if (text_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }
  bool Value(Json& out, int depth) {
    if (depth > kMaxDepth || ++values_ > kMaxValues) return false;
    Skip();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') return ObjectValue(out, depth);
    if (c == '[') return ArrayValue(out, depth);
    if (c == '"') {
      std::string s;
      if (!StringValue(s)) return false;
      out = Json::String(std::move(s));
      return true;
    }
    if (Literal("true")) return out = Json::Bool(true), true;
    if (Literal("false")) return out = Json::Bool(false), true;
    if (Literal("null")) return out = Json(), true;
    return NumberValue(out);
  }
  bool ObjectValue(Json& out, int depth) {
    out = Json::Object();
    ++pos_;
    Skip();
    if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
    for (;;) {
      Skip();
      std::string name;
      if (pos_ >= text_.size() || text_[pos_] != '"' || !StringValue(name)) return false;
      Skip();
      if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
      if (out.has(name)) return false;  // which of two would be meant is anyone's guess
      Json member;
      if (!Value(member, depth + 1)) return false;
      out.Set(name, std::move(member));
      Skip();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      return text_[pos_++] == '}';
    }
  }
  bool ArrayValue(Json& out, int depth) {
    out = Json::Array();
    ++pos_;
    Skip();
    if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
    for (;;) {
      Json item;
      if (!Value(item, depth + 1)) return false;
      out.Push(std::move(item));
      Skip();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      return text_[pos_++] == ']';
    }
  }
  bool Hex4(unsigned& value) {
    if (pos_ + 4 > text_.size()) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      value <<= 4;
      if (h >= '0' && h <= '9') value |= unsigned(h - '0');
      else if (h >= 'a' && h <= 'f') value |= unsigned(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') value |= unsigned(h - 'A' + 10);
      else return false;
    }
    return true;
  }
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  bool StringValue(std::string& out) {
    ++pos_;
    while (pos_ < text_.size()) {
      if (static_cast<unsigned char>(text_[pos_]) >= 0x80) {
        if (!Utf8Sequence(out)) return false;
        continue;
      }
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && text_.compare(pos_, 2, "\\u") == 0) {
            pos_ += 2;
            unsigned low = 0;
            if (!Hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool Digits() {
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }
  // RFC 8259's grammar exactly: no leading zeros, no '+', a digit on both sides of the point.
  bool NumberValue(Json& out) {
    const size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0') {
      ++pos_;
    } else if (!Digits()) {
      return false;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!Digits()) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!Digits()) return false;
    }
    const std::string number = text_.substr(start, pos_ - start);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(value)) return false;
    out = Json::Number(value);
    return true;
  }
  // One whole UTF-8 sequence of a scalar value (no overlong form, no surrogate), copied to `out`.
  bool Utf8Sequence(std::string& out) {
    const unsigned char lead = static_cast<unsigned char>(text_[pos_]);
    size_t length;
    unsigned cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, cp = lead & 0x07u;
    } else {
      return false;
    }
    if (pos_ + length > text_.size()) return false;
    for (size_t i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(text_[pos_ + i]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    out.append(text_, pos_, length);
    pos_ += length;
    return true;
  }

  const std::string& text_;
  size_t pos_ = 0;
  size_t values_ = 0;
};

void Quote(const std::string& text, std::string& out) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void WriteScalar(const Json& value, std::string& out) {
  switch (value.kind()) {
    case Json::Kind::kNull: out += "null"; break;
    case Json::Kind::kBool: out += value.boolean() ? "true" : "false"; break;
    case Json::Kind::kNumber: {
      char number[32];
      const double n = value.number();
      if (n == std::floor(n) && std::fabs(n) < 9.0e15)
        std::snprintf(number, sizeof(number), "%lld", static_cast<long long>(n));
      else
        std::snprintf(number, sizeof(number), "%.17g", n);
      out += number;
      break;
    }
    case Json::Kind::kString: Quote(value.text(), out); break;
    case Json::Kind::kArray:
    case Json::Kind::kObject:
      break;  // containers are written by Serialize
  }
}

}  // namespace

Json Json::Bool(bool value) {
  Json j;
  j.kind_ = Kind::kBool;
  j.boolean_ = value;
  return j;
}
Json Json::Number(double value) {
  Json j;
  j.kind_ = Kind::kNumber;
  j.number_ = value;
  return j;
}
Json Json::String(std::string value) {
  Json j;
  j.kind_ = Kind::kString;
  j.text_ = std::move(value);
  return j;
}
Json Json::Array() {
  Json j;
  j.kind_ = Kind::kArray;
  return j;
}
Json Json::Object() {
  Json j;
  j.kind_ = Kind::kObject;
  return j;
}

bool Json::has(const std::string& name) const { return members_.count(name) != 0; }

const Json& Json::operator[](const std::string& name) const {
  static const Json kNull;
  const auto found = members_.find(name);
  return found == members_.end() ? kNull : found->second;
}

Json& Json::Set(const std::string& name, Json value) {
  members_[name] = std::move(value);
  return *this;
}

Json& Json::Push(Json value) {
  items_.push_back(std::move(value));
  return *this;
}

std::string Json::Serialize() const {
  std::string out;
  if (kind_ != Kind::kObject && kind_ != Kind::kArray) {
    WriteScalar(*this, out);
    return out;
  }
  if (kind_ == Kind::kArray) {
    out += '[';
    bool first = true;
    for (const Json& item : items_) {
      if (!first) out += ',';
      first = false;
      out += item.Serialize();
    }
    return out += ']';
  }
  out += '{';
  bool first = true;
  for (const auto& member : members_) {
    if (!first) out += ',';
    first = false;
    Quote(member.first, out);
    out += ':';
    out += member.second.Serialize();
  }
  return out += '}';
}

bool Json::Parse(const std::string& text, Json& out) {
  Parser parser(text);
  return parser.Whole(out);
}

}  // namespace talvex::bridge
