// The settings file: the window's background colour as 4 little-endian bytes,
// then the index of every ticked menu item as a decimal line ending in CR LF,
// then one NUL byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/menus.h"
#include "platform/types.h"

// The settings file of a program: its path with the extension replaced by
// ".dat" (appended when the name has none).
std::string SettingsFileName(const std::string& executable);

// The whole file for this colour and the ticked items among the menu's first 27.
std::vector<uint8_t> FormatSettings(TColor color, const TPopupMenu& menu);

// The colour at the start of a file: as many of the 4 bytes as it has, laid
// over 0 from the lowest byte up.
TColor SettingsColor(const std::vector<uint8_t>& bytes);

// The text after the colour, up to the first NUL, cut into lines; CR LF, a
// lone CR and a lone LF each end a line.
std::vector<std::string> SettingsLines(const std::vector<uint8_t>& bytes);

// Replays a file: sets the colour, then clicks the item each line names, in
// file order. The first line that is not an integer, or not an item's index,
// raises the error the user sees; what came before it stays applied.
void ApplySettings(const std::vector<uint8_t>& bytes, const std::function<void(TColor)>& set_color, TPopupMenu& menu);
