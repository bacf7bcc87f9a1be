// Smoke test for the build: every third-party library links and answers,
// and on Windows a real window can be shown and read back from the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#ifdef _WIN32
#include <windows.h>
#endif

TEST(Smoke, ZlibRoundTrip) {
  ASSERT_NE(zlibVersion(), nullptr);
  const std::string text(1000, 'x');
  uLongf packedSize = compressBound(static_cast<uLong>(text.size()));
  std::vector<Bytef> packed(packedSize);
  ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
                     static_cast<uLong>(text.size())),
            Z_OK);
  EXPECT_LT(packedSize, text.size());
  std::vector<Bytef> unpacked(text.size());
  uLongf unpackedSize = static_cast<uLongf>(unpacked.size());
  ASSERT_EQ(uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_OK);
  EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);
}

TEST(Smoke, LibpngVersion) {
  EXPECT_GE(png_access_version_number(), 10600u);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  ASSERT_NE(png, nullptr);
  png_destroy_write_struct(&png, nullptr);
}

TEST(Smoke, LibjpegCreateDestroy) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  EXPECT_EQ(cinfo.global_state, 100);  // CSTATE_START
  jpeg_destroy_compress(&cinfo);
}

TEST(Smoke, OpenjpegVersion) {
  const char* version = opj_version();
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::strncmp(version, "2.", 2), 0) << version;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  ASSERT_NE(codec, nullptr);
  opj_destroy_codec(codec);
}

TEST(Smoke, LibtiffHasJpegAndZip) {
  ASSERT_NE(TIFFGetVersion(), nullptr);
  EXPECT_NE(std::strstr(TIFFGetVersion(), "LIBTIFF"), nullptr);
  EXPECT_TRUE(TIFFIsCODECConfigured(COMPRESSION_JPEG));
  EXPECT_TRUE(TIFFIsCODECConfigured(COMPRESSION_ADOBE_DEFLATE));
}

TEST(Smoke, GiflibErrors) {
  const char* message = GifErrorString(D_GIF_ERR_OPEN_FAILED);
  ASSERT_NE(message, nullptr);
  EXPECT_GT(std::strlen(message), 0u);
}

#ifdef _WIN32

namespace {

constexpr COLORREF kFill = RGB(12, 200, 34);

LRESULT CALLBACK SmokeWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH brush = CreateSolidBrush(kFill);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void PumpMessages(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  } while (GetTickCount() - start < milliseconds);
}

}  // namespace

// A layered, topmost window like a capture overlay: shown, painted, and read
// back through the screen DC with GetPixel and BitBlt.
TEST(SmokeWindows, LayeredWindowPixelsReadBack) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = SmokeWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = L"TesselliteSmokeWindow";
  ASSERT_NE(RegisterClassExW(&wc), 0) << "RegisterClassEx failed: " << GetLastError();

  const int x = 100, y = 120, w = 200, h = 150;
  HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"Tessellite smoke",
                              WS_POPUP, x, y, w, h, nullptr, nullptr, instance, nullptr);
  ASSERT_NE(hwnd, nullptr) << "CreateWindowEx failed (" << GetLastError()
                           << "); under Wine this needs an X display: scripts/wine_session.sh start";
  ASSERT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA));
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  PumpMessages(300);

  POINT centre = {w / 2, h / 2};
  ASSERT_TRUE(ClientToScreen(hwnd, &centre));

  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  COLORREF got = CLR_INVALID;
  for (int attempt = 0; attempt < 50 && got != kFill; ++attempt) {
    got = GetPixel(screen, centre.x, centre.y);
    if (got != kFill) PumpMessages(100);
  }
  EXPECT_EQ(got, kFill) << "GetPixel read r=" << int(GetRValue(got)) << " g=" << int(GetGValue(got))
                        << " b=" << int(GetBValue(got));

  // BitBlt a block around the centre into a 32-bit DIB and check every pixel.
  const int bw = 16, bh = 16;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = bw;
  bi.bmiHeader.biHeight = -bh;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HGDIOBJ old = SelectObject(memory, dib);
  ASSERT_TRUE(BitBlt(memory, 0, 0, bw, bh, screen, centre.x - bw / 2, centre.y - bh / 2, SRCCOPY));
  GdiFlush();
  const auto* pixels = static_cast<const unsigned char*>(bits);  // B, G, R, X
  int matching = 0;
  for (int i = 0; i < bw * bh; ++i) {
    const unsigned char* p = pixels + 4 * i;
    if (RGB(p[2], p[1], p[0]) == kFill) ++matching;
  }
  EXPECT_EQ(matching, bw * bh);

  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  DestroyWindow(hwnd);
  UnregisterClassW(wc.lpszClassName, instance);
}

#endif  // _WIN32
