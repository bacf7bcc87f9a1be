// Basic value types shared by every layer: colours, points, rectangles.
#pragma once

#include <cstdint>

// A colour in the Windows form: red in the lowest byte, then green, then blue.
// A high byte of 0xFF marks a system colour (its low byte is the index).
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor cl3DLight = clSystemColor | 22;  // COLOR_3DLIGHT
constexpr TColor clBtnFace = clSystemColor | 15;  // COLOR_BTNFACE

// Resolves a system colour to its RGB value; plain colours pass unchanged.
TColor ColorToRGB(TColor color);

inline uint8_t ColorRed(TColor c) { return static_cast<uint8_t>(c & 0xFF); }
inline uint8_t ColorGreen(TColor c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
inline uint8_t ColorBlue(TColor c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }
inline TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect& o) const {
    return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
  }
  bool operator!=(const TRect& o) const { return !(*this == o); }
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
