// Independent readers of what the encoders write, run as programs from Debian:
// Pillow, ImageMagick and emf2svg. They exist natively only; under Windows the
// tests that need them skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/pixel_rows.h"

#ifdef _WIN32
#define TSL_SKIP_WITHOUT_READERS() GTEST_SKIP() << "the independent readers run natively only"
#else
#define TSL_SKIP_WITHOUT_READERS() (void)0
#endif

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* Pixel(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
};

// Runs a shell command; its standard output, and false in ok when it fails.
inline std::string RunProgram(const std::string& command, bool* ok = nullptr) {
  std::string output;
#ifndef _WIN32
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    if (ok) *ok = status == 0;
    return output;
  }
#endif
  if (ok) *ok = false;
  (void)command;
  return output;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// A binary PPM (P6, maxval 255) as Pillow and ImageMagick write it.
inline RgbImage ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  RgbImage image;
  int maxval = 0;
  in >> magic >> image.width >> image.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return RgbImage{};
  image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  return image;
}

// Pillow's decoding of a picture file (or of the picture an SVG embeds): the
// first line it printed ("FORMAT MODE W H" and, for an SVG, "x y w h") in info.
inline RgbImage PillowDecode(const std::string& path, std::string* info = nullptr) {
  const std::string script = std::string(TSL_TESTS_DIR) + "/support/pil_decode.py";
  const std::string out = path + ".ppm";
  bool ok = false;
  const std::string printed =
      RunProgram("/usr/bin/python3 " + Quoted(script) + " " + Quoted(path) + " " + Quoted(out), &ok);
  if (info) *info = printed;
  return ok ? ReadPpm(out) : RgbImage{};
}

// The palette Pillow read with PillowDecode.
inline std::vector<std::vector<int>> PillowPalette(const std::string& path) {
  std::ifstream in(path + ".ppm.pal");
  std::vector<std::vector<int>> palette;
  int r, g, b;
  while (in >> r >> g >> b) palette.push_back({r, g, b});
  return palette;
}

// ImageMagick's decoding of a file.
inline RgbImage MagickDecode(const std::string& path) {
  const std::string out = path + ".magick.ppm";
  bool ok = false;
  RunProgram("convert " + Quoted(path) + " -depth 8 " + Quoted("ppm:" + out) + " 2>/dev/null", &ok);
  return ok ? ReadPpm(out) : RgbImage{};
}

// The bitmap's pixels as red, green, blue bytes, as the readers give them.
inline RgbImage ToRgb(const TBitmap& bitmap) {
  RgbImage image;
  image.width = bitmap.Width();
  image.height = bitmap.Height();
  image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
  std::vector<uint8_t> bgr(size_t(image.width) * 3);
  for (int y = 0; y < image.height; ++y) {
    ReadRowBGR(bitmap, y, bgr.data());
    uint8_t* out = image.rgb.data() + size_t(y) * size_t(image.width) * 3;
    for (int x = 0; x < image.width; ++x) {
      out[3 * x] = bgr[3 * x + 2];
      out[3 * x + 1] = bgr[3 * x + 1];
      out[3 * x + 2] = bgr[3 * x];
    }
  }
  return image;
}

// Mean absolute difference per channel of two pictures of the same size.
inline double MeanAbsoluteError(const RgbImage& a, const RgbImage& b) {
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1e9;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += uint64_t(std::abs(int(a.rgb[i]) - int(b.rgb[i])));
  return double(sum) / double(a.rgb.size());
}
