// Owners of GDI and USER handles and of global memory blocks: each is
// released when its owner ends.
#pragma once

#include <windows.h>

#include <utility>

template <typename Handle, typename Traits>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Handle h) : h_(h) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& o) noexcept : h_(std::exchange(o.h_, Handle())) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, Handle());
    }
    return *this;
  }
  ~Owned() { Reset(); }

  Handle Get() const { return h_; }
  explicit operator bool() const { return h_ != Handle(); }
  void Reset(Handle h = Handle()) {
    if (h_) Traits::Release(h_);
    h_ = h;
  }
  Handle Release() { return std::exchange(h_, Handle()); }

 private:
  Handle h_ = Handle();
};

struct GdiObjectTraits {
  static void Release(HGDIOBJ h) { DeleteObject(h); }
};
struct MemoryDcTraits {
  static void Release(HDC h) { DeleteDC(h); }
};
struct IconTraits {
  static void Release(HICON h) { DestroyIcon(h); }
};
struct MenuTraits {
  static void Release(HMENU h) { DestroyMenu(h); }
};
struct GlobalMemoryTraits {
  static void Release(HGLOBAL h) { GlobalFree(h); }
};

using OwnedBitmap = Owned<HBITMAP, GdiObjectTraits>;
using OwnedBrush = Owned<HBRUSH, GdiObjectTraits>;
using OwnedPalette = Owned<HPALETTE, GdiObjectTraits>;
using OwnedMemoryDc = Owned<HDC, MemoryDcTraits>;
using OwnedIcon = Owned<HICON, IconTraits>;
using OwnedMenu = Owned<HMENU, MenuTraits>;
using OwnedGlobal = Owned<HGLOBAL, GlobalMemoryTraits>;

// A window's (or the screen's) device context, released with ReleaseDC: of
// its client area, or with whole_window of all of it, frame included.
class WindowDc {
 public:
  explicit WindowDc(HWND window, bool whole_window = false)
      : window_(window), dc_(whole_window ? GetWindowDC(window) : GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  HDC Get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a device context and puts the old one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    if (old_) SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Raises the platform's error when a GDI call returned nothing.
void CheckGdi(bool ok, const char* what);
