// The graphic every file decoder yields: the decoded pixels in a bitmap (any
// pixel format, or 32 bits with straight alpha) that draws itself over
// whatever lies below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics.h"

struct DecodedImage {
  TBitmap bitmap;      // palette formats keep their palette
  bool alpha = false;  // pf32bit with straight alpha in the fourth byte
};

// A format's decoder reads the whole file held in memory, through
// DecodePicture (codecs/picture_decoder.h); file_name is for decoders that
// look for companion files beside it. Errors are Exceptions.
using DecodeFunction = DecodedImage (*)(const uint8_t* data, size_t size, const std::string& file_name);

// Whether any pixel of a 32-bit bitmap has an alpha above zero.
bool AnyAlpha(const TBitmap& bitmap);

class TDecodedGraphic : public TGraphic {
 public:
  explicit TDecodedGraphic(DecodeFunction decode) : decode_(decode) {}

  int Width() const override { return image_.bitmap.Width(); }
  int Height() const override { return image_.bitmap.Height(); }
  TPalette Palette() const override { return image_.bitmap.Palette(); }
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  // Reads the file and decodes it; errors name the file.
  void LoadFromFile(const std::string& file_name);
  void LoadFromBytes(const uint8_t* data, size_t size);

  const DecodedImage& Image() const { return image_; }
  // The picture as the 24-bit bitmap a loaded file becomes, as drawing it over
  // white would make it, with its palette and its Transparent flag; the
  // graphic is empty afterwards. Its own pixels are used where they can be: a
  // 24-bit picture is handed over as it is and a 32-bit one is narrowed in
  // place; only other formats are widened into a new bitmap.
  TBitmap ReleaseBitmap24();

 private:
  DecodeFunction decode_;
  std::string file_name_;
  DecodedImage image_;
};
