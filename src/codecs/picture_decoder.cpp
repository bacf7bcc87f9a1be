#include "codecs/picture_decoder.h"

#include <stdexcept>
#include <utility>

#include "codecs/image_error.h"
#include "platform/sysutils.h"

ImageClaim::ImageClaim(std::string format_name, int64_t width, int64_t height)
    : format_(std::move(format_name)), width_(width), height_(height) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels)
    FailImage(format_, Format("invalid size %lldx%lld", static_cast<long long>(width), static_cast<long long>(height)));
}

void ImageClaim::Data(uint64_t least_bytes, uint64_t available_bytes) const {
  if (available_bytes < least_bytes)
    FailImage(format_, Format("the file holds too little data for a %lldx%lld image", static_cast<long long>(width_),
                              static_cast<long long>(height_)));
}

DecodedImage DecodePicture(PictureDecoder&& decoder) {
  const ImageClaim claim = decoder.ReadHeader();
  DecodedImage image = decoder.ReadPixels();
  // Any other picture would have escaped the weighing: a fault of the decoder.
  const int width = image.bitmap.Width(), height = image.bitmap.Height();
  const bool as_claimed = width == claim.Width() && height == claim.Height();
  const bool turned = width == claim.Height() && height == claim.Width();  // upright, as the file's orientation says
  if (!as_claimed && !turned) throw std::logic_error("the decoder made another picture than its header claimed");
  return image;
}
