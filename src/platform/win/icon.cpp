#include "platform/win/icon.h"

namespace {

HICON LoadIconImage(const char* name, int width_metric, int height_metric) {
  // Owned, not shared: each is destroyed once the windows show its successor.
  return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_ICON, GetSystemMetrics(width_metric),
                                       GetSystemMetrics(height_metric), 0));
}

}  // namespace

TIcon TIcon::FromResource(const char* name) {
  TIcon icon;
  icon.small_.Reset(LoadIconImage(name, SM_CXSMICON, SM_CYSMICON));
  icon.big_.Reset(LoadIconImage(name, SM_CXICON, SM_CYICON));
  return icon;
}

void TIcon::ShowOn(HWND window) const {
  SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Small()));
  SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Big()));
}
