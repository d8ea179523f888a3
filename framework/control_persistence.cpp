// Persistence of the extent ("_cx", "_cy") in a 12-byte stream, alone or as the stream "Contents"
// of a storage.
#include "framework/control.h"

namespace talvex::fw {
namespace {

const wchar_t kContentsStream[] = L"Contents";

// Shifting instead of copying memory fixes the order as low byte first on any processor: 258 is
// stored as 02 01 00 00.
void PutUInt32(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// Inverse of PutUInt32. Each byte is widened to DWORD before its shift, because a BYTE would be
// promoted to a signed int and a top byte of 0x80 or more would reach the sign bit.
DWORD GetUInt32(const BYTE* at) {
  return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) | (static_cast<DWORD>(at[2]) << 16) |
         (static_cast<DWORD>(at[3]) << 24);
}

}  // namespace

// The whole state is read before any of it is taken, so a refused or cut-short stream leaves the
// extent as it was.
HRESULT Control::ReadState(IStream* stream) noexcept {
  BYTE bytes[kStreamSize] = {};
  ULONG read = 0;
  // The version is read on its own, so an unknown newer layout is refused before any of its extent
  // bytes are consumed.
  HRESULT hr = stream->Read(bytes, 4, &read);
  if (FAILED(hr)) return hr;
  // A stream may report success and still deliver fewer bytes than asked for, so the count is
  // checked besides the result. Versions up to the current one are all read with the same layout.
  if (read != 4 || GetUInt32(bytes) > kStreamVersion) return E_FAIL;
  hr = stream->Read(bytes + 4, kStreamSize - 4, &read);
  if (FAILED(hr)) return hr;
  if (read != kStreamSize - 4) return E_FAIL;
  // The cast restores the sign that WriteState cast away: -1 travels as FF FF FF FF and comes back
  // as -1.
  extent_.cx = static_cast<LONG>(GetUInt32(bytes + 4));
  extent_.cy = static_cast<LONG>(GetUInt32(bytes + 8));
  return S_OK;
}

HRESULT Control::WriteState(IStream* stream) noexcept {
  BYTE bytes[kStreamSize];
  PutUInt32(bytes, kStreamVersion);
  PutUInt32(bytes + 4, static_cast<DWORD>(extent_.cx));
  PutUInt32(bytes + 8, static_cast<DWORD>(extent_.cy));
  ULONG written = 0;
  const HRESULT hr = stream->Write(bytes, kStreamSize, &written);
  if (FAILED(hr)) return hr;
  // A short write that the stream calls a success becomes an error here, so Save does not clear
  // the dirty flag over a truncated state.
  return written == kStreamSize ? S_OK : STG_E_MEDIUMFULL;
}

STDMETHODIMP Control::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// S_FALSE is also a success code, so a caller has to compare with S_OK; SUCCEEDED would be true
// for both answers.
STDMETHODIMP Control::IsDirty() { return requires_save_ ? S_OK : S_FALSE; }

STDMETHODIMP Control::Load(LPSTREAM stream) {
  if (!stream) return E_POINTER;
  const HRESULT hr = ReadState(stream);
  // After a good load the extent matches the stream. A failed one changes neither the extent nor
  // the flag.
  if (SUCCEEDED(hr)) SetDirty(false);
  return hr;
}

STDMETHODIMP Control::Save(LPSTREAM stream, BOOL clear_dirty) {
  if (!stream) return E_POINTER;
  const HRESULT hr = WriteState(stream);
  // A caller that writes a mere copy passes FALSE, and the control stays dirty with respect to its
  // own storage.
  if (SUCCEEDED(hr) && clear_dirty) SetDirty(false);
  return hr;
}

STDMETHODIMP Control::GetSizeMax(ULARGE_INTEGER*) { return E_NOTIMPL; }

// The extent of creation stays.
STDMETHODIMP Control::InitNew() {
  SetDirty(false);
  return S_OK;
}

STDMETHODIMP Control::InitNew(IStorage* storage) {
  if (!storage) return E_POINTER;
  // The storage is only checked for null and not kept, which is why SaveCompleted and
  // HandsOffStorage have nothing to let go of.
  return InitNew();
}

STDMETHODIMP Control::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  win::com_ptr<IStream> stream;
  const HRESULT hr = storage->OpenStream(kContentsStream, nullptr, STGM_DIRECT | STGM_SHARE_EXCLUSIVE | STGM_READ,
                                         0, stream.put());
  if (FAILED(hr)) return hr;
  return Load(stream.get());
}

STDMETHODIMP Control::Save(IStorage* storage, BOOL) {
  if (!storage) return E_POINTER;
  win::com_ptr<IStream> stream;
  // STGM_CREATE replaces a "Contents" stream left by an earlier save; without it a second save
  // into the same storage would fail because the name exists.
  const HRESULT hr = storage->CreateStream(
      kContentsStream, STGM_DIRECT | STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0, 0, stream.put());
  if (FAILED(hr)) return hr;
  return Save(stream.get(), TRUE);
}

STDMETHODIMP Control::SaveCompleted(IStorage*) { return S_OK; }

STDMETHODIMP Control::HandsOffStorage() { return S_OK; }

}  // namespace talvex::fw
