// blend: an image laid into a background as "Blend with background" does.
#include "capture/blend_onto.h"
#include "clipboard_files/save_graphic.h"
#include "image/bitmapstuff.h"
#include "tslt/command.h"

namespace {

void Blend(const Args& args) {
  RequireArgs(args, 6, 7);
  const int left = ParseInt(args[3]), top = ParseInt(args[4]), weight = ParseInt(args[5]);
  const TColor key = args.size() > 6 ? ParseInt(args[6]) : -1;
  const PBitmap background = LoadBitmapFromFile(args[0]);
  const PBitmap foreground = LoadBitmapFromFile(args[1]);
  BlendOnto(background.get(), foreground.get(), key, left, top, weight);
  SaveGraphicToFile(*background, args[2]);
}

}  // namespace

TSLT_COMMAND(blend, "blend", "BACKGROUND FOREGROUND OUT LEFT TOP WEIGHT [KEYCOLOR]", Blend);
