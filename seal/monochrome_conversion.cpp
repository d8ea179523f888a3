#include "seal/monochrome_conversion.h"

#include <new>

#include "seal/picture_check.h"
#include "server/log.h"
#include "win/handles.h"

namespace talvex::seal {

namespace {

const size_t kFileHeaderSize = 14;

// The platform converts what one SetDIBits call sets into a copy of the working bitmap's format
// first (Wine: as large as the whole bitmap), so the rows are set a band of about this size at a
// time.
const uint32_t kBandBytes = 1 << 20;

// Every row of the picture into the working bitmap, band by band; false when a band is not set.
bool SetAllRows(HDC memory, HBITMAP working, const unsigned char* picture, const SourcePicture& source,
                const BITMAPINFO* source_info) {
  const uint32_t row_bytes = static_cast<uint32_t>(source.width) * 4;
  const int band = row_bytes >= kBandBytes ? 1 : static_cast<int>(kBandBytes / row_bytes);
  const unsigned char* rows = picture + source.pixel_offset;
  for (int start = 0; start < source.height; start += band) {
    const int count = source.height - start < band ? source.height - start : band;
    // Bottom-up rows: the band's first row lies `start` rows above the bottom one.
    if (::SetDIBits(memory, working, static_cast<UINT>(start), static_cast<UINT>(count),
                    rows + static_cast<size_t>(start) * source.source_row_size, source_info,
                    DIB_RGB_COLORS) != count)
      return false;
  }
  return true;
}

MonochromeInfo MakeInfoBlock(const SourcePicture& picture) {
  MonochromeInfo info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = picture.width;
  info.header.biHeight = picture.height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 1;
  info.header.biCompression = BI_RGB;
  return info;
}

}  // namespace

bool ConvertToMonochrome(const unsigned char* picture, size_t size, LONG colour,
                         MonochromeBitmap& result) noexcept {
  // Checked first: the platform trusts the header and would read past a short buffer.
  const PictureVerdict verdict = CheckSourcePicture(picture, size);
  if (verdict.fault != PictureFault::None) {
    WriteLog("ChangeToMonochromeBitmap -- CheckSourcePicture failed, %s, Size = %X",
             DescribePictureFault(verdict.fault), static_cast<unsigned>(size));
    return false;
  }
  const SourcePicture& source = verdict.picture;
  const BITMAPINFO* source_info = reinterpret_cast<const BITMAPINFO*>(picture + kFileHeaderSize);
  MonochromeInfo info = MakeInfoBlock(source);
  std::unique_ptr<unsigned char[]> pixels;
  {
    win::WindowDc screen(nullptr);
    if (!screen) {
      WriteLog("ChangeToMonochromeBitmap -- GetDC failed, LastError = %X", static_cast<unsigned>(::GetLastError()));
      return false;
    }
    win::unique_mem_hdc memory(::CreateCompatibleDC(screen.get()));
    if (!memory) {
      WriteLog("ChangeToMonochromeBitmap -- CreateCompatibleDC failed, LastError = %X",
               static_cast<unsigned>(::GetLastError()));
      return false;
    }
    win::unique_hbitmap working(
        ::CreateCompatibleBitmap(screen.get(), source.width, source.height));
    if (!working) {
      WriteLog("ChangeToMonochromeBitmap -- CreateCompatibleBitmap failed, LastError = %X",
               static_cast<unsigned>(::GetLastError()));
      return false;
    }
    win::SelectObjectScope selected(memory.get(), working.get());
    if (!selected.ok()) {
      WriteLog("ChangeToMonochromeBitmap -- SelectObject failed, LastError = %X",
               static_cast<unsigned>(::GetLastError()));
      return false;
    }
    const int rows = source.height;
    if (!SetAllRows(memory.get(), working.get(), picture, source, source_info)) {
      WriteLog("ChangeToMonochromeBitmap -- SetDIBits failed, LastError = %X", static_cast<unsigned>(::GetLastError()));
      return false;
    }
    BITMAPINFO* read_back = reinterpret_cast<BITMAPINFO*>(&info);
    if (!::GetDIBits(memory.get(), working.get(), 0, rows, nullptr, read_back, DIB_RGB_COLORS)) {
      WriteLog("ChangeToMonochromeBitmap -- GetDIBits biSizeImage failed, LastError = %X",
               static_cast<unsigned>(::GetLastError()));
      return false;
    }
    // The second call writes a full 1-bit image whatever size the first one reported.
    if (info.header.biSizeImage < source.seal_image_size) {
      WriteLog("ChangeToMonochromeBitmap -- GetDIBits biSizeImage failed, biSizeImage(%X) < %X",
               static_cast<unsigned>(info.header.biSizeImage), source.seal_image_size);
      return false;
    }
    pixels.reset(new (std::nothrow) unsigned char[info.header.biSizeImage]());
    if (!pixels) {
      WriteLog("ChangeToMonochromeBitmap -- new pBitmapData failed, Size = %X",
               static_cast<unsigned>(info.header.biSizeImage));
      return false;
    }
    if (::GetDIBits(memory.get(), working.get(), 0, rows, pixels.get(), read_back,
                    DIB_RGB_COLORS) != rows) {
      WriteLog("ChangeToMonochromeBitmap -- GetDIBits pBitmapData failed, LastError = %X",
               static_cast<unsigned>(::GetLastError()));
      return false;
    }
  }
  info.colours[0].rgbBlue = GetBValue(colour);
  info.colours[0].rgbGreen = GetGValue(colour);
  info.colours[0].rgbRed = GetRValue(colour);
  result.info = info;
  result.pixels = std::move(pixels);
  return true;
}

}  // namespace talvex::seal
