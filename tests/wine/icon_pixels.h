// Icons compared by what they show: every load of an icon makes a new handle.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "form_fixture.h"
#include "platform/win/dib.h"
#include "platform/win/icon.h"

// The width of an icon's image in pixels (0 for no icon).
inline int IconSize(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

// The icon drawn at its own size over white.
inline TBitmap IconPixels(HICON icon) {
  const int size = IconSize(icon);
  DibSection section(size, size);
  PatBlt(section.Dc(), 0, 0, size, size, WHITENESS);
  DrawIconEx(section.Dc(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  return section.ToBitmap();
}

// Whether a window shows the program's icon resource `name`: its small image
// at the screen's small icon size, its large image at the large size.
inline ::testing::AssertionResult ShowsIcon(HWND window, const char* name) {
  const TIcon expected = TIcon::FromResource(name);
  const auto shown = [window](WPARAM which) {
    return reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, which, 0));
  };
  const struct {
    const char* what;
    HICON icon, image;
    int size;
  } images[] = {{"small", shown(ICON_SMALL), expected.Small(), GetSystemMetrics(SM_CXSMICON)},
                {"large", shown(ICON_BIG), expected.Big(), GetSystemMetrics(SM_CXICON)}};
  for (const auto& i : images) {
    if (IconSize(i.icon) != i.size)
      return ::testing::AssertionFailure() << "the " << i.what << " icon is " << IconSize(i.icon) << " pixels wide";
    if (!SamePixels(IconPixels(i.icon), IconPixels(i.image)))
      return ::testing::AssertionFailure() << "the " << i.what << " icon is not " << name << "'s";
  }
  return ::testing::AssertionSuccess();
}
