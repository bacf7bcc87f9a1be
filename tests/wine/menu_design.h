// The command menu as the user should find it, in the order of its items: the
// 27 of the design, then the ones added after them.
#pragma once

#include <iterator>
#include <string>
#include <vector>

struct DesignedMenuItem {
  const char* caption;
  const char* keys;  // the shortcut as the menu names it, "" for none
  bool visible, auto_check;
};

inline constexpr DesignedMenuItem kDesignedMenu[27] = {
    {"Resize image to visible size", "Ctrl+R", true, false},
    {"Rotate image right", "Ctrl+Right", true, false},
    {"Rotate image left", "Ctrl+Left", true, false},
    {"Delete image", "Ctrl+Del", true, false},
    {"Copy image to clipboard", "Ctrl+C", true, false},
    {"Paste from clipboard", "Ctrl+V", true, false},
    {"Copy window to image", "Ctrl+W", true, false},
    {"Grab the screen below", "Ctrl+G", true, false},
    {"Blend with background", "", false, false},
    {"Add background", "", true, false},
    {"Blur background", "", false, true},
    {"Blur foreground", "", false, true},
    {"Proportional image", "", true, true},
    {"Stretch image", "", true, true},
    {"Centre image", "", true, true},
    {"Sharpen image", "", true, false},
    {"-", "", true, false},
    {"Undo", "Ctrl+Z", true, false},
    {"Hide/Show title bar", "Ctrl+H", true, false},
    {"Turn grab timer on/off", "Ctrl+Enter", true, true},
    {"Watch clipboard", "", true, true},
    {"Background color", "", true, false},
    {"Minimize window", "Esc", true, false},
    {"-", "", true, false},
    {"Save image to a file", "Ctrl+S", true, false},
    {"EXIT", "", true, false},
    {"About", "", true, false},
};

inline constexpr DesignedMenuItem kAddedMenu[] = {
    {"Redact area (Ctrl+drag)", "", true, false},
};

// Every item, in the order of the menu: the design's, then the added ones.
inline std::vector<DesignedMenuItem> MenuItems() {
  std::vector<DesignedMenuItem> items(std::begin(kDesignedMenu), std::end(kDesignedMenu));
  items.insert(items.end(), std::begin(kAddedMenu), std::end(kAddedMenu));
  return items;
}

// The texts of the shown items in the open menu: the caption, then a tab and
// the shortcut if there is one; nothing for a separator.
inline std::vector<std::string> ShownMenuTexts() {
  std::vector<std::string> texts;
  for (const DesignedMenuItem& item : MenuItems()) {
    if (!item.visible) continue;
    const std::string caption = item.caption;
    if (caption == "-")
      texts.emplace_back();
    else
      texts.push_back(*item.keys ? caption + "\t" + item.keys : caption);
  }
  return texts;
}
