// The command menu's items by index, their position in the menu. The settings
// file stores these numbers for the ticked items, so an item keeps its number
// for good: inserting one would change what every saved file means.
#pragma once

enum class MenuItemIndex {
  Resize1,
  Rotateright1,
  Rotateleft1,
  Remove1,
  Copy1,
  Paste1,
  Copywindow1,
  Grab1,
  Blendwithbackground1,
  Addbackground1,
  Blurbackground1,
  Blurforeground1,
  Proportionalview1,
  Stretch1,
  Centreimage1,
  Sharpenimage1,
  N1,
  Undo1,
  HideShowtitlebar1,
  Grabtimer1,
  Watchclipboard1,
  Backgroundcolor1,
  EXIT1,
  N2,
  Save1,
  EXIT2,
  About1,
};

constexpr int kMenuItemCount = 27;
static_assert(static_cast<int>(MenuItemIndex::About1) + 1 == kMenuItemCount,
              "the menu has 27 items; saved settings know them by these numbers");
