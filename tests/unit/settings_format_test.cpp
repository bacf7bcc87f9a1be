/*
 * Tests the settings file that keeps a colour and the ticked menu items. FormatSettings writes
 * four colour bytes, then each ticked item's index as a decimal line ending in CR LF, then one
 * NUL. ApplySettings reads such bytes, hands the colour to a callback and clicks each listed item
 * in file order. Menu logs those clicks by index and reports the final ticks, so tests can check
 * both what was replayed and where it left the menu.
 */
#include "app/settings_format.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/menu_items.h"
#include "platform/sysutils.h"

namespace {

using I = MenuItemIndex;

// The program's ticking items.
constexpr MenuItemIndex kAutoCheck[] = {I::Blurbackground1, I::Blurforeground1, I::Proportionalview1, I::Stretch1,
                                        I::Centreimage1,    I::Grabtimer1,      I::Watchclipboard1};

// A menu shaped like the main window's: its items, the ticking ones where the
// program has them; every click is recorded by index.
struct Menu {
  // Items are added in MenuItemIndex order, which Item relies on to find them by position. Only
  // the kAutoCheck items get AutoCheck, so only their clicks flip Checked.
  Menu() {
    for (int i = 0; i < kMenuItemCount; ++i) {
      TMenuItem& item = menu.Add("Item" + std::to_string(i), "Item");
      // The handler captures this, so a Menu must stay where it was built: a copy or move would
      // leave the handlers logging into the old object.
      item.OnClick = [this, i](TObject*) { clicks.push_back(i); };
    }
    for (MenuItemIndex index : kAutoCheck) Item(index).AutoCheck = true;
  }
  TMenuItem& Item(MenuItemIndex index) { return menu.Items(static_cast<int>(index)); }
  // Indices come out in ascending order, the order the file lists them in.
  std::vector<int> Ticked() const {
    std::vector<int> ticked;
    for (int i = 0; i < menu.Count(); ++i)
      if (menu.Items(i).Checked) ticked.push_back(i);
    return ticked;
  }
  TPopupMenu menu;
  std::vector<int> clicks;
};

// The string's length is used rather than a terminator, so embedded NULs survive as bytes.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The explicit length keeps the trailing zero byte: these are the four bytes FormatSettings writes
// for clWhite.
const std::string kWhite("\xFF\xFF\xFF\x00", 4);

TEST(SettingsFormat, WritesColourTickedIndicesAndOneNul) {
  Menu m;
  m.Item(I::Stretch1).Checked = true;
  m.Item(I::Watchclipboard1).Checked = true;
  // Stretch1 is 13 and Watchclipboard1 is 20, written lowest first, each on its own line, then the
  // single NUL.
  EXPECT_EQ(FormatSettings(clWhite, m.menu),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x31, 0x33, 0x0D, 0x0A, 0x32, 0x30, 0x0D, 0x0A, 0x00}));

  Menu none;
  // With nothing ticked only the colour and the NUL remain: five bytes.
  EXPECT_EQ(FormatSettings(clWhite, none.menu), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(FormatSettings(clBtnFace, none.menu), (std::vector<uint8_t>{0x0F, 0x00, 0x00, 0xFF, 0x00}));

  Menu view;
  for (MenuItemIndex i : {I::Centreimage1, I::Proportionalview1, I::Stretch1}) view.Item(i).Checked = true;
  view.Item(I::Redact1).Checked = true;  // past the 27 a file knows: never written
  // RGBColor(1, 2, 3) is stored as 1, 2, 3, 0, red first. The 13-byte string includes the closing
  // NUL.
  EXPECT_EQ(FormatSettings(RGBColor(1, 2, 3), view.menu),
            Bytes(std::string("\x01\x02\x03\x00", 4) + std::string("12\r\n13\r\n14\r\n\0", 13)));
}

TEST(SettingsFormat, WhatIsWrittenReadsBackAsTheSameColourAndTicks) {
  Menu before;
  for (MenuItemIndex i : kAutoCheck) before.Item(i).Checked = true;
  Menu after;
  TColor color = clWhite;
  // The fresh menu starts unticked, and each replayed click on an AutoCheck item ticks it. The
  // tick states therefore match only because no index is listed twice.
  ApplySettings(
      FormatSettings(clBtnFace, before.menu), [&](TColor c) { color = c; }, after.menu);
  EXPECT_EQ(color, clBtnFace);
  EXPECT_EQ(after.clicks, (std::vector<int>{10, 11, 12, 13, 14, 19, 20}));
  EXPECT_EQ(after.Ticked(), before.Ticked());
}

TEST(SettingsFormat, EveryItemKeepsTheNumberSavedFilesKnowItBy) {
  // Settings files written by earlier versions name the ticked items by these
  // numbers: the menu's order of the design.
  const std::pair<MenuItemIndex, int> stored[] = {{I::Resize1, 0},
                                                  {I::Rotateright1, 1},
                                                  {I::Rotateleft1, 2},
                                                  {I::Remove1, 3},
                                                  {I::Copy1, 4},
                                                  {I::Paste1, 5},
                                                  {I::Copywindow1, 6},
                                                  {I::Grab1, 7},
                                                  {I::Blendwithbackground1, 8},
                                                  {I::Addbackground1, 9},
                                                  {I::Blurbackground1, 10},
                                                  {I::Blurforeground1, 11},
                                                  {I::Proportionalview1, 12},
                                                  {I::Stretch1, 13},
                                                  {I::Centreimage1, 14},
                                                  {I::Sharpenimage1, 15},
                                                  {I::N1, 16},
                                                  {I::Undo1, 17},
                                                  {I::HideShowtitlebar1, 18},
                                                  {I::Grabtimer1, 19},
                                                  {I::Watchclipboard1, 20},
                                                  {I::Backgroundcolor1, 21},
                                                  {I::EXIT1, 22},
                                                  {I::N2, 23},
                                                  {I::Save1, 24},
                                                  {I::EXIT2, 25},
                                                  {I::About1, 26},
                                                  {I::Redact1, 27}};
  // A new menu item added without its entry here makes this fail, before any number is compared.
  ASSERT_EQ(std::size(stored), size_t(kMenuItemCount));
  for (const auto& [index, number] : stored) EXPECT_EQ(static_cast<int>(index), number);
}

// Colour bytes are read low byte first, and a file shorter than four bytes zero-fills the rest:
// "\x12\x34" gives 0x3412, and an empty file gives clBlack. CR, LF and CR LF each end a line, so
// LF then CR is two endings with an empty line between. A leading '+' is accepted, but a blank or
// a value past int is not. Reading stops at the NUL or at the end of the bytes. The first bad line
// throws, after the earlier lines' clicks have happened.
TEST(SettingsFormat, ReplaysLinesInFileOrderUpToTheFirstBadOne) {
  const struct {
    const char* what;
    std::string bytes;
    TColor color;
    std::vector<int> clicks;
    const char* error;
  } cases[] = {
      {"the 13-byte example", kWhite + "13\r\n20\r\n" + '\0', clWhite, {13, 20}, ""},
      {"empty file", "", clBlack, {}, ""},
      {"nothing ticked", kWhite + '\0', clWhite, {}, ""},
      {"short colour", "\x12\x34", 0x3412, {}, ""},
      {"text after the NUL", kWhite + "12\r\n" + '\0' + "13\r\n", clWhite, {12}, ""},
      {"no NUL", kWhite + "12\r\n13", clWhite, {12, 13}, ""},
      {"lone CR", kWhite + "12\r13\r", clWhite, {12, 13}, ""},
      {"lone LF", kWhite + "12\n13\n14", clWhite, {12, 13, 14}, ""},
      {"listed twice", kWhite + "13\r\n13\r\n", clWhite, {13, 13}, ""},
      {"any item", kWhite + "0\r\n+5\r\n26\r\n", clWhite, {0, 5, 26}, ""},
      {"not a number", kWhite + "12\r\nabc\r\n13\r\n", clWhite, {12}, "'abc' is not a valid integer value"},
      {"LF CR is two endings", kWhite + "12\n\r13", clWhite, {12}, "'' is not a valid integer value"},
      {"empty line", kWhite + "\r\n13\r\n", clWhite, {}, "'' is not a valid integer value"},
      {"blank around", kWhite + " 12\r\n", clWhite, {}, "' 12' is not a valid integer value"},
      {"past int", kWhite + "2147483648\r\n", clWhite, {}, "'2147483648' is not a valid integer value"},
      {"no item 27, though the menu has one",
       kWhite + "12\r\n27\r\n13\r\n",
       clWhite,
       {12},
       "List index out of bounds (27)"},
      {"no item -1", kWhite + "-1", clWhite, {}, "List index out of bounds (-1)"},
      {"lowest int", kWhite + "-2147483648", clWhite, {}, "List index out of bounds (-2147483648)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Menu m;
    // Starting from clWhite shows that even an empty file still calls the callback, with black.
    TColor color = clWhite;
    std::string error;
    // When nothing is thrown, error stays empty, matching the cases whose error is "".
    try {
      ApplySettings(
          Bytes(c.bytes), [&](TColor value) { color = value; }, m.menu);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(color, c.color);
    EXPECT_EQ(m.clicks, c.clicks);
    EXPECT_EQ(error, c.error);
  }
}

TEST(SettingsFormat, AnItemListedTwiceEndsUnticked) {
  Menu m;
  // 12 is clicked once and stays ticked. 13 is clicked twice and toggles back off.
  ApplySettings(
      Bytes(kWhite + "12\r\n13\r\n13\r\n" + '\0'), [](TColor) {}, m.menu);
  EXPECT_EQ(m.Ticked(), std::vector<int>{12});
}

// Only the last dot of the file name counts: a dot in a folder name is not an extension, so ".dat"
// is appended. An uppercase ".EXE" is replaced like any other extension.
TEST(SettingsFileName, ReplacesTheExtensionOfTheProgramsName) {
  EXPECT_EQ(SettingsFileName("C:\\Tools\\grab.exe"), "C:\\Tools\\grab.dat");
  EXPECT_EQ(SettingsFileName("C:\\Tools.d\\grab"), "C:\\Tools.d\\grab.dat");
  EXPECT_EQ(SettingsFileName("C:\\a\\b.c.EXE"), "C:\\a\\b.c.dat");
}

}  // namespace
