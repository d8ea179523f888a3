#include "tests/unit/typelib/msft_reader.h"

#include <cstdint>
#include <cstring>

namespace talvex::test {
namespace {

// Byte offsets of the fields used, from the start of the header and of a type entry.
constexpr size_t kHeaderSize = 0x54;
constexpr size_t kHeaderLibGuid = 0x08;
constexpr size_t kHeaderLcid2 = 0x10;
constexpr size_t kHeaderVarFlags = 0x14;
constexpr size_t kHeaderVersion = 0x18;
constexpr size_t kHeaderFlags = 0x1C;
constexpr size_t kHeaderTypeCount = 0x20;
constexpr size_t kHeaderHelpString = 0x24;
constexpr size_t kHeaderHelpContext = 0x2C;
constexpr size_t kHeaderName = 0x38;
constexpr size_t kHeaderHelpFile = 0x3C;
constexpr int kHelpDllFlag = 0x100;
constexpr int kMsftMagic = 0x5446534D;  // "MSFT"

constexpr size_t kSegmentCount = 15;
constexpr size_t kSegmentSize = 16;
constexpr size_t kTypeInfoSegment = 0;
constexpr size_t kGuidSegment = 5;
constexpr size_t kNameSegment = 7;
constexpr size_t kStringSegment = 8;

constexpr size_t kTypeEntrySize = 0x64;
constexpr size_t kTypeKind = 0x00;
constexpr size_t kTypeGuid = 0x2C;
constexpr size_t kTypeFlags = 0x30;
constexpr size_t kTypeName = 0x34;
constexpr size_t kTypeVersion = 0x38;
constexpr size_t kTypeHelpString = 0x3C;
constexpr size_t kTypeHelpContext = 0x44;

struct Segment {
  int32_t offset = -1;
  int32_t length = 0;
};

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  bool Int(size_t at, int32_t& value) const {
    if (at > bytes_.size() || bytes_.size() - at < 4) return false;
    std::memcpy(&value, bytes_.data() + at, 4);
    return true;
  }
  bool Word(size_t at, uint16_t& value) const {
    if (at > bytes_.size() || bytes_.size() - at < 2) return false;
    std::memcpy(&value, bytes_.data() + at, 2);
    return true;
  }
  // `offset` bytes into the segment, with `size` bytes available there.
  bool Inside(const Segment& segment, int32_t offset, size_t size, size_t& at) const {
    if (segment.offset < 0 || offset < 0 || segment.length < 0) return false;
    if (static_cast<size_t>(offset) + size > static_cast<size_t>(segment.length)) return false;
    at = static_cast<size_t>(segment.offset) + static_cast<size_t>(offset);
    return at + size <= bytes_.size();
  }
  bool Guid(const Segment& table, int32_t offset, std::wstring& text) const {
    size_t at = 0;
    if (!Inside(table, offset, sizeof(GUID), at)) return false;
    GUID guid;
    std::memcpy(&guid, bytes_.data() + at, sizeof(guid));
    wchar_t buffer[40] = {};
    if (::StringFromGUID2(guid, buffer, 40) == 0) return false;
    text = buffer;
    return true;
  }
  // A name entry: hash link, next link, a length word whose low byte is the length, then the text.
  bool Name(const Segment& table, int32_t offset, std::string& text) const {
    size_t at = 0;
    int32_t length_word = 0;
    if (!Inside(table, offset, 12, at) || !Int(at + 8, length_word)) return false;
    const size_t length = static_cast<size_t>(length_word & 0xFF);
    if (!Inside(table, offset, 12 + length, at)) return false;
    text.assign(bytes_.data() + at + 12, length);
    return true;
  }
  // A string entry: a 16-bit length, then the text; a negative offset means "none".
  bool String(const Segment& table, int32_t offset, std::string& text) const {
    text.clear();
    if (offset < 0) return true;
    size_t at = 0;
    uint16_t length = 0;
    if (!Inside(table, offset, 2, at) || !Word(at, length)) return false;
    if (!Inside(table, offset, 2u + length, at)) return false;
    text.assign(bytes_.data() + at + 2, length);
    return true;
  }

 private:
  const std::string& bytes_;
};

}  // namespace

bool ReadMsftLibrary(const std::string& bytes, MsftLibrary& library, std::string& error) {
  library = MsftLibrary();
  const Reader reader(bytes);
  int32_t magic = 0, lib_guid = 0, lcid2 = 0, var_flags = 0, version = 0, flags = 0, type_count = 0, help = 0,
          help_context = 0, name = 0, help_file = 0;
  if (!reader.Int(0, magic) || magic != kMsftMagic) {
    error = "no MSFT header";
    return false;
  }
  if (!reader.Int(kHeaderLibGuid, lib_guid) || !reader.Int(kHeaderLcid2, lcid2) ||
      !reader.Int(kHeaderVarFlags, var_flags) || !reader.Int(kHeaderVersion, version) ||
      !reader.Int(kHeaderFlags, flags) || !reader.Int(kHeaderTypeCount, type_count) ||
      !reader.Int(kHeaderHelpString, help) || !reader.Int(kHeaderHelpContext, help_context) ||
      !reader.Int(kHeaderName, name) || !reader.Int(kHeaderHelpFile, help_file)) {
    error = "short header";
    return false;
  }
  if (type_count < 0 || type_count > 0x10000) {
    error = "implausible type count";
    return false;
  }
  // The header is followed by an optional help DLL entry, one offset per type, then the segments.
  const size_t segments_at =
      kHeaderSize + ((var_flags & kHelpDllFlag) ? 4u : 0u) + 4u * static_cast<size_t>(type_count);
  Segment segments[kSegmentCount];
  for (size_t i = 0; i < kSegmentCount; ++i) {
    if (!reader.Int(segments_at + i * kSegmentSize, segments[i].offset) ||
        !reader.Int(segments_at + i * kSegmentSize + 4, segments[i].length)) {
      error = "short segment directory";
      return false;
    }
  }
  const Segment& types = segments[kTypeInfoSegment];
  const Segment& guids = segments[kGuidSegment];
  const Segment& names = segments[kNameSegment];
  const Segment& strings = segments[kStringSegment];

  if (!reader.Name(names, name, library.name) || !reader.Guid(guids, lib_guid, library.guid) ||
      !reader.String(strings, help, library.help)) {
    error = "library name, GUID or help string out of bounds";
    return false;
  }
  library.has_help_file = help_file >= 0;
  library.syskind = var_flags & 0xF;
  library.lcid = lcid2;
  library.version = version;
  library.flags = flags;
  library.help_context = help_context;

  for (int32_t i = 0; i < type_count; ++i) {
    const int32_t entry = i * static_cast<int32_t>(kTypeEntrySize);
    size_t at = 0;
    if (!reader.Inside(types, entry, kTypeEntrySize, at)) {
      error = "type entry " + std::to_string(i) + " out of bounds";
      return false;
    }
    MsftTypeEntry type;
    int32_t kind = 0, guid = 0, type_name = 0, type_help = 0;
    reader.Int(at + kTypeKind, kind);
    reader.Int(at + kTypeGuid, guid);
    reader.Int(at + kTypeFlags, type.flags);
    reader.Int(at + kTypeName, type_name);
    reader.Int(at + kTypeVersion, type.version);
    reader.Int(at + kTypeHelpString, type_help);
    reader.Int(at + kTypeHelpContext, type.help_context);
    type.kind = kind & 0xF;
    if (!reader.Name(names, type_name, type.name) || !reader.Guid(guids, guid, type.guid) ||
        !reader.String(strings, type_help, type.help)) {
      error = "type entry " + std::to_string(i) + ": name, GUID or help string out of bounds";
      return false;
    }
    library.types.push_back(type);
  }
  return true;
}

}  // namespace talvex::test
