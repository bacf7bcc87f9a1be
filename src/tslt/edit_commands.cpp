// resize, rotate, sharpen, smooth and redact: the edit routines on files.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "clipboard_files/save_graphic.h"
#include "image/bitmapstuff.h"
#include "image/redact.h"
#include "platform/sysutils.h"
#include "tslt/command.h"

namespace {

// Loads IN as a dropped file is loaded, changes it and writes OUT.
template <typename Edit>
void EditFile(const Args& args, Edit edit) {
  const PBitmap image = LoadBitmapFromFile(args[0]);
  edit(image.get());
  SaveGraphicToFile(*image, args[1]);
}

float ParseFloat(const std::string& text) {
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (text.empty() || *end != 0) throw UsageError(Format("'%s' is not a valid floating point value", text.c_str()));
  return value;
}

// The filters by the design's numbers: 0 box, 1 triangle, 2 Hermite, 3 bell,
// 4 cubic B-spline, 5 Lanczos-3, 6 Mitchell, 7 the plain stretch.
ResampleFilter FilterNumbered(int number) {
  if (number < 0 || number > static_cast<int>(ResampleFilter::kPlainStretch))
    throw Exception(Format("Unknown resampling filter %d", number));
  return static_cast<ResampleFilter>(number);
}

void Resize(const Args& args) {
  RequireArgs(args, 4, 5);
  const int width = ParseInt(args[2]), height = ParseInt(args[3]);
  const ResampleFilter filter = args.size() > 4 ? FilterNumbered(ParseInt(args[4])) : ResampleFilter::kLanczos3;
  EditFile(args, [&](TBitmap* image) { ResizeBitmap(image, width, height, filter); });
}

void Rotate(const Args& args) {
  RequireArgs(args, 3, 3);
  if (args[2] != "right" && args[2] != "left")
    throw UsageError(Format("Unknown direction '%s': right or left", args[2].c_str()));
  EditFile(args, args[2] == "right" ? RotateRight : RotateLeft);
}

void Sharpen(const Args& args) {
  RequireArgs(args, 2, 3);
  const float alpha = args.size() > 2 ? ParseFloat(args[2]) : 2.0f;
  EditFile(args, [&](TBitmap* image) { SharpenBitmap(image, alpha); });
}

void Smooth(const Args& args) {
  RequireArgs(args, 2, 2);
  EditFile(args, SmoothBitmap);
}

void Redact(const Args& args) {
  RequireArgs(args, 6, 6);
  const int left = ParseInt(args[2]), top = ParseInt(args[3]), width = ParseInt(args[4]), height = ParseInt(args[5]);
  if (width < 1 || height < 1)
    throw UsageError(Format("WIDTH and HEIGHT must be at least 1, not %d x %d", width, height));
  // Right and bottom past the int range are cut to it: the picture ends long before.
  const auto end = [](int from, int size) {
    return static_cast<int>(std::min<int64_t>(int64_t(from) + size, INT_MAX));
  };
  const TRect rect = Rect(left, top, end(left, width), end(top, height));
  EditFile(args, [&](TBitmap* image) {
    // A rectangle wholly outside leaves the picture as it was: OUT is not written.
    if (RedactBitmap(image, rect).Width() == 0)
      throw Exception(
          Format("The rectangle %d x %d at %d, %d lies outside the %d x %d picture: nothing redacted or written", width,
                 height, left, top, image->Width(), image->Height()));
  });
}

}  // namespace

TSLT_COMMAND(resize, "resize", "IN OUT W H [FILTER]", Resize);
TSLT_COMMAND(rotate, "rotate", "IN OUT right|left", Rotate);
TSLT_COMMAND(sharpen, "sharpen", "IN OUT [ALPHA]", Sharpen);
TSLT_COMMAND(smooth, "smooth", "IN OUT", Smooth);
TSLT_COMMAND(redact, "redact", "IN OUT LEFT TOP WIDTH HEIGHT", Redact);
