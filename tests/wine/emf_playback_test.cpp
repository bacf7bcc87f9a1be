// The window system's own metafile reader on what saving writes as .emf: the
// header it reports and the pixels it draws when the file is played back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clipboard_files/save_graphic.h"
#include "image/bitmapstuff.h"
#include "platform/pixel_rows.h"
#include "support/pattern.h"
#include "support/scratch.h"

namespace {

// Plays the metafile into a 24-bit top-down DIB of w x h pixels that starts
// magenta, so anything the drawing leaves out shows; the rows as BGR bytes.
std::vector<std::vector<uint8_t>> Play(HENHMETAFILE emf, int w, int h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = static_cast<uint8_t*>(bits) + size_t(y) * stride + 3 * size_t(x);
      p[0] = 255, p[1] = 0, p[2] = 255;
    }
  const RECT all{0, 0, w, h};
  EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &all));
  GdiFlush();
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<uint8_t*>(bits) + size_t(y) * stride;
    rows.emplace_back(row, row + size_t(w) * 3);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
  return rows;
}

}  // namespace

TEST(EmfPlayback, TheWindowSystemReadsTheHeaderAndDrawsTheBitmapExactly) {
  HDC screen = GetDC(nullptr);
  const int mm_w = GetDeviceCaps(screen, HORZSIZE), mm_h = GetDeviceCaps(screen, VERTSIZE);
  const int px_w = GetDeviceCaps(screen, HORZRES), px_h = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);

  PBitmap rgb = Pattern(41, 23), palette = Pattern(17, 9), dot = CreateBitmap24(1, 1, RGBColor(1, 2, 3));
  palette->SetPixelFormat(TPixelFormat::pf8bit);
  struct Case {
    const char* name;
    const TBitmap* bitmap;
  };
  for (const Case& c : {Case{"rgb24", rgb.get()}, Case{"pal8", palette.get()}, Case{"dot", dot.get()}}) {
    SCOPED_TRACE(c.name);
    const std::string path = ScratchFile(std::string("playback-") + c.name + ".emf");
    SaveGraphicToFile(*c.bitmap, path);
    HENHMETAFILE emf = GetEnhMetaFileA(path.c_str());
    ASSERT_NE(emf, nullptr);
    const int w = c.bitmap->Width(), h = c.bitmap->Height();
    ENHMETAHEADER header{};
    ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof header, &header), sizeof header);
    // The frame: the size in hundredths of a millimetre on this screen.
    EXPECT_EQ(header.rclFrame.left, 0);
    EXPECT_EQ(header.rclFrame.top, 0);
    EXPECT_EQ(header.rclFrame.right, MulDiv(w, mm_w * 100, px_w));
    EXPECT_EQ(header.rclFrame.bottom, MulDiv(h, mm_h * 100, px_h));
    EXPECT_EQ(header.rclBounds.right, w - 1);
    EXPECT_EQ(header.rclBounds.bottom, h - 1);
    EXPECT_EQ(header.szlDevice.cx, px_w);
    EXPECT_EQ(header.szlMillimeters.cx, mm_w);
    EXPECT_EQ(GetEnhMetaFileDescriptionA(emf, 0, nullptr), 0u);

    const auto played = Play(emf, w, h);
    DeleteEnhMetaFile(emf);
    std::vector<uint8_t> expected(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
      ReadRowBGR(*c.bitmap, y, expected.data());
      EXPECT_EQ(played[size_t(y)], expected) << "row " << y;
    }
  }
}
