// Windows of a known pattern for the capture tests. Each runs in a thread of
// its own, so it repaints while the main window's thread sleeps through the
// capture delay, as another program's window would.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/graphics.h"
#include "platform/win/application.h"

class PatternWindow {
 public:
  // A window at the screen rectangle (outer edges) with the given style,
  // showing Color(seed, x, y) at each client pixel (x, y).
  PatternWindow(const TRect& rect, DWORD style, unsigned seed) : seed_(seed) {
    thread_ = std::thread([this, rect, style] { Run(rect, style); });
    std::unique_lock<std::mutex> lock(mutex_);
    created_.wait(lock, [this] { return ready_; });
  }
  PatternWindow(const PatternWindow&) = delete;
  PatternWindow& operator=(const PatternWindow&) = delete;
  ~PatternWindow() {
    PostMessageA(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }

  HWND Handle() const { return window_; }

  // Every pixel differs from its neighbours, so a shifted copy never matches;
  // pure white, black and the test images' colours do not occur.
  static TColor Color(unsigned seed, int x, int y) {
    return RGBColor(static_cast<uint8_t>(16 + (x * 7 + y * 3 + seed) % 200),
                    static_cast<uint8_t>(16 + ((x ^ (y * 5)) + seed * 3) % 200),
                    static_cast<uint8_t>(16 + (x * y + 11 * x + seed) % 200));
  }
  TColor Color(int x, int y) const { return Color(seed_, x, y); }

  // The client area in screen coordinates.
  TRect ClientScreenRect() const {
    RECT r;
    GetClientRect(window_, &r);
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    return Rect(origin.x, origin.y, origin.x + r.right, origin.y + r.bottom);
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<PatternWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
      case WM_ERASEBKGND: return 1;
      case WM_PAINT:
        if (self) self->Paint(window);
        return 0;
      case WM_DESTROY: PostQuitMessage(0); return 0;
      default: return DefWindowProcA(window, message, wparam, lparam);
    }
  }

  void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right, h = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TColor c = Color(x, y);
        pixels[static_cast<size_t>(y) * w + x] = (uint32_t(ColorRed(c)) << 16) | (ColorGreen(c) << 8) | ColorBlue(c);
      }
    SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
    EndPaint(window, &ps);
  }

  void Run(const TRect& rect, DWORD style) {
    static const char kClass[] = "TslPatternWindow";
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // fails harmlessly when a test made it before
    HWND window = CreateWindowExA(0, kClass, "pattern", style, rect.Left, rect.Top, rect.Width(), rect.Height(),
                                  nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      window_ = window;
      ready_ = true;
    }
    created_.notify_one();
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  unsigned seed_;
  HWND window_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable created_;
  bool ready_ = false;
};
