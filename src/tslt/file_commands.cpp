// info and mask: the picture-format registry.
#include <cstdio>

#include "codecs/decoded_graphic.h"
#include "platform/picture.h"
#include "tslt/command.h"

namespace {

void Info(const Args& args) {
  RequireArgs(args, 1, 1);
  TPicture picture;
  picture.LoadFromFile(args[0]);
  const TGraphic* graphic = picture.Graphic();
  int bits = 24;
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(graphic)) bits = bitmap->BitsPerPixel();
  if (const auto* decoded = dynamic_cast<const TDecodedGraphic*>(graphic))
    bits = decoded->Image().bitmap.BitsPerPixel();
  std::printf("%dx%d %d\n", graphic->Width(), graphic->Height(), bits);
}

void Mask(const Args& args) {
  RequireArgs(args, 0, 0);
  std::printf("%s\n", PictureFileMask().c_str());
}

}  // namespace

TSLT_COMMAND(info, "info", "FILE", Info);
TSLT_COMMAND(mask, "mask", "", Mask);
