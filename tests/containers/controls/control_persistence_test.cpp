// The controls' persistent state: the extent "_cx", "_cy" behind a format version, in a stream of
// 12 bytes, alone or as the stream "Contents" of a storage.
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/containers/controls/control_helpers.h"
#include "tests/support/com_scope.h"

namespace {

using talvex::win::com_ptr;
using namespace talvex::test;
namespace win = talvex::win;

com_ptr<IStream> StreamOf(const std::string& bytes) {
  com_ptr<IStream> stream;
  ::CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  LARGE_INTEGER zero = {};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

std::string BytesOf(IStream* stream) {
  STATSTG stat = {};
  stream->Stat(&stat, STATFLAG_NONAME);
  std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero = {};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  if (!bytes.empty()) stream->Read(&bytes[0], static_cast<ULONG>(bytes.size()), &read);
  return bytes;
}

std::string State(DWORD version, DWORD cx, DWORD cy) {
  std::string bytes;
  for (DWORD value : {version, cx, cy}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  return bytes;
}

class ControlPersistence : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  void SetUp() override {
    control_ = CreateControl(GetParam());
    ASSERT_TRUE(control_);
    stream_init_ = Query<IPersistStreamInit>(control_.get(), IID_IPersistStreamInit);
    storage_ = Query<IPersistStorage>(control_.get(), IID_IPersistStorage);
    object_ = Query<IOleObject>(control_.get(), IID_IOleObject);
    ASSERT_TRUE(stream_init_ && storage_ && object_);
  }
  SIZEL Extent() {
    SIZEL size = {-1, -1};
    object_->GetExtent(DVASPECT_CONTENT, &size);
    return size;
  }
  std::string Saved() {
    com_ptr<IStream> stream = StreamOf("");
    EXPECT_EQ(stream_init_->Save(stream.get(), TRUE), S_OK);
    return BytesOf(stream.get());
  }

  ComScope com_{true};
  com_ptr<IUnknown> control_;
  com_ptr<IPersistStreamInit> stream_init_;
  com_ptr<IPersistStorage> storage_;
  com_ptr<IOleObject> object_;
};

TEST_P(ControlPersistence, NewControlSavesVersionAndExtentOfCreation) {
  EXPECT_EQ(stream_init_->InitNew(), S_OK);
  EXPECT_EQ(stream_init_->IsDirty(), S_FALSE);
  EXPECT_EQ(Saved(), State(0x300, 5080, 5080));
  ULARGE_INTEGER size = {};
  EXPECT_EQ(stream_init_->GetSizeMax(&size), E_NOTIMPL);
}

TEST_P(ControlPersistence, StreamRoundTripCarriesTheExtent) {
  SIZEL size = {1234, 4321};
  ASSERT_EQ(object_->SetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(stream_init_->IsDirty(), S_OK) << "the extent is persistent state";
  const std::string saved = Saved();
  EXPECT_EQ(saved, State(0x300, 1234, 4321));
  EXPECT_EQ(stream_init_->IsDirty(), S_FALSE) << "saved with clear-dirty";

  com_ptr<IUnknown> other = CreateControl(GetParam());
  auto other_stream = Query<IPersistStreamInit>(other.get(), IID_IPersistStreamInit);
  ASSERT_EQ(other_stream->Load(StreamOf(saved).get()), S_OK);
  auto other_object = Query<IOleObject>(other.get(), IID_IOleObject);
  SIZEL loaded = {};
  other_object->GetExtent(DVASPECT_CONTENT, &loaded);
  EXPECT_EQ(loaded.cx, 1234);
  EXPECT_EQ(loaded.cy, 4321);
  EXPECT_EQ(other_stream->IsDirty(), S_FALSE);
}

// What a stream may hold and what the control makes of it.
TEST_P(ControlPersistence, LoadAcceptsKnownVersionsOnly) {
  struct {
    const char* what;
    std::string bytes;
    HRESULT expected;
    LONG cx;
  } const cases[] = {
      {"the control's own version", State(0x300, 10, 20), S_OK, 10},
      {"an older version", State(0x200, 11, 21), S_OK, 11},
      {"version 0x301", State(0x301, 12, 22), E_FAIL, 5080},
      {"a far newer version", State(0xFFFFFFFF, 13, 23), E_FAIL, 5080},
      {"a stream cut inside the extent", State(0x300, 14, 24).substr(0, 8), E_FAIL, 5080},
      {"an empty stream", std::string(), E_FAIL, 5080},
  };
  for (const auto& c : cases) {
    com_ptr<IUnknown> control = CreateControl(GetParam());
    auto stream = Query<IPersistStreamInit>(control.get(), IID_IPersistStreamInit);
    auto object = Query<IOleObject>(control.get(), IID_IOleObject);
    EXPECT_EQ(stream->Load(StreamOf(c.bytes).get()), c.expected) << c.what;
    SIZEL size = {};
    object->GetExtent(DVASPECT_CONTENT, &size);
    EXPECT_EQ(size.cx, c.cx) << c.what << ": a refused stream leaves the extent as it was";
  }
  EXPECT_EQ(stream_init_->Load(nullptr), E_POINTER);
}

TEST_P(ControlPersistence, StorageKeepsTheSameBytesInContents) {
  com_ptr<ILockBytes> bytes;
  ASSERT_EQ(::CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.put()), S_OK);
  com_ptr<IStorage> storage;
  ASSERT_EQ(::StgCreateDocfileOnILockBytes(bytes.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                           storage.put()),
            S_OK);
  SIZEL size = {777, 888};
  object_->SetExtent(DVASPECT_CONTENT, &size);
  ASSERT_EQ(storage_->InitNew(storage.get()), S_OK);
  ASSERT_EQ(storage_->Save(storage.get(), TRUE), S_OK);
  EXPECT_EQ(storage_->SaveCompleted(nullptr), S_OK);
  EXPECT_EQ(storage_->IsDirty(), S_FALSE);

  com_ptr<IStream> contents;
  ASSERT_EQ(storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, contents.put()), S_OK);
  EXPECT_EQ(BytesOf(contents.get()), State(0x300, 777, 888));
  contents.reset();

  com_ptr<IUnknown> other = CreateControl(GetParam());
  auto other_storage = Query<IPersistStorage>(other.get(), IID_IPersistStorage);
  ASSERT_EQ(other_storage->Load(storage.get()), S_OK);
  SIZEL loaded = {};
  Query<IOleObject>(other.get(), IID_IOleObject)->GetExtent(DVASPECT_CONTENT, &loaded);
  EXPECT_EQ(loaded.cx, 777);
  EXPECT_EQ(loaded.cy, 888);

  // A storage without "Contents" is not the control's.
  com_ptr<ILockBytes> empty_bytes;
  ::CreateILockBytesOnHGlobal(nullptr, TRUE, empty_bytes.put());
  com_ptr<IStorage> empty;
  ::StgCreateDocfileOnILockBytes(empty_bytes.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, empty.put());
  EXPECT_EQ(other_storage->Load(empty.get()), STG_E_FILENOTFOUND);
}

TEST_P(ControlPersistence, ExtentOnlyForTheContentAspect) {
  SIZEL size = {100, 200};
  EXPECT_EQ(object_->SetExtent(DVASPECT_ICON, &size), DV_E_DVASPECT);
  EXPECT_EQ(object_->GetExtent(DVASPECT_ICON, &size), E_FAIL);
  EXPECT_EQ(object_->SetExtent(DVASPECT_CONTENT, nullptr), E_POINTER);
  EXPECT_EQ(Extent().cx, 5080);
  auto quick = Query<IQuickActivate>(control_.get(), IID_IQuickActivate);
  ASSERT_EQ(quick->SetContentExtent(&size), S_OK);
  SIZEL content = {};
  EXPECT_EQ(quick->GetContentExtent(&content), S_OK);
  EXPECT_EQ(content.cx, 100);
  EXPECT_EQ(content.cy, 200);
}

INSTANTIATE_TEST_SUITE_P(BothControls, ControlPersistence, ::testing::Values(kWordCtrl, kSetupCtrl),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                           return info.index == 0 ? std::string("QuorWordCtrl") : std::string("QuorSetupCtrl");
                         });

}  // namespace
