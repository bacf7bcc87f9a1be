// Pictures as the user sees them: red, green, blue bytes of an image drawn
// over white, from the program's loading and from ImageMagick's reading of a
// file (natively only; under Wine the comparisons are skipped).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/decoded_graphic.h"
#include "image/bitmapstuff.h"

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The bitmap as red, green, blue bytes, row after row.
inline RgbPicture RgbOf(const TBitmap& bitmap) {
  RgbPicture p;
  p.width = bitmap.Width();
  p.height = bitmap.Height();
  p.rgb.resize(size_t(p.width) * p.height * 3);
  std::vector<uint8_t> row(size_t(p.width) * 3);
  for (int y = 0; y < p.height; ++y) {
    bitmap.ReadRowBGR(y, row.data());
    uint8_t* out = &p.rgb[size_t(y) * p.width * 3];
    for (int x = 0; x < p.width; ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  return p;
}

// A decoded image drawn over white, as loading a file makes it.
inline RgbPicture OverWhite(const DecodedImage& image) {
  if (!image.alpha) return RgbOf(image.bitmap);
  PBitmap bitmap = CreateBitmap24(image.bitmap.Width(), image.bitmap.Height());
  bitmap->Canvas().AlphaBitmap(0, 0, image.bitmap);
  return RgbOf(*bitmap);
}

// ImageMagick's reading of the file (frame `frame`) drawn over white, with
// options before the file (such as "-size 2x2 -depth 8" for raw pixels, whose
// path then starts with "rgba:") and after it (such as "-alpha off"); empty
// when it cannot read it or runs under Windows.
inline RgbPicture MagickOverWhite(const std::string& path, int frame = 0, const std::string& options = "",
                                  const std::string& options_before = "") {
  RgbPicture p;
#ifndef _WIN32
  const std::string command = "convert " + options_before + " '" + path + "[" + std::to_string(frame) + "]' " +
                              options + " -background white -alpha remove -alpha off -depth 8 ppm:- 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return p;
  int maxval = 0;
  if (std::fscanf(pipe, "P6 %d %d %d", &p.width, &p.height, &maxval) == 3 && maxval == 255 && std::fgetc(pipe) != EOF) {
    p.rgb.resize(size_t(p.width) * p.height * 3);
    if (std::fread(p.rgb.data(), 1, p.rgb.size(), pipe) != p.rgb.size()) p = RgbPicture();
  } else {
    p = RgbPicture();
  }
  pclose(pipe);
#else
  (void)path, (void)frame, (void)options, (void)options_before;
#endif
  return p;
}

// The largest difference of any channel, or 256 when the sizes differ; where
// names the first pixel with that difference.
inline int LargestDifference(const RgbPicture& a, const RgbPicture& b, std::string* where = nullptr) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) {
    if (where)
      *where = std::to_string(a.width) + "x" + std::to_string(a.height) + " against " + std::to_string(b.width) + "x" +
               std::to_string(b.height);
    return 256;
  }
  int worst = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const int d = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    if (d > worst) {
      worst = d;
      if (where) {
        const size_t pixel = i / 3;
        *where = "pixel " + std::to_string(pixel % a.width) + "," + std::to_string(pixel / a.width);
      }
    }
  }
  return worst;
}
