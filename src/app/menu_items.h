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
  // Added after the first 27, which settings files know.
  Redact1,
};

// The items a settings file names: the first 27. Later items never tick, and
// a file naming one (say 27) is refused as it always was, so every file
// replays as it did before they came.
constexpr int kSettingsItemCount = 27;
static_assert(static_cast<int>(MenuItemIndex::About1) + 1 == kSettingsItemCount,
              "saved settings know the first 27 items by these numbers");

constexpr int kMenuItemCount = 28;
static_assert(static_cast<int>(MenuItemIndex::Redact1) + 1 == kMenuItemCount, "every item has its index");
