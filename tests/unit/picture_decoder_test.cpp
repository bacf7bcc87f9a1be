// The contract every decoder keeps, on a made-up format: a claim the caps or
// the file's data cannot back is refused in the header phase, and the pixel
// phase runs only after that phase has returned, making the picture claimed.
#include "codecs/picture_decoder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/sysutils.h"

namespace {

// The claim's message for these statements, or "" when it stands.
std::string ClaimError(int64_t width, int64_t height, uint64_t least_bytes = 0, uint64_t available_bytes = 0) {
  try {
    ImageClaim("Test", width, height).Data(least_bytes, available_bytes);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

TEST(PictureDecoder, AClaimStandsWithinTheCapsAndTheData) {
  const struct {
    int64_t width, height;
    uint64_t least, available;
    const char* message;
  } cases[] = {
      {1, 1, 0, 0, ""},
      {65536, 4096, 0, 0, ""},  // kMaxImageSide and kMaxImagePixels exactly
      {4096, 65536, 0, 0, ""},
      {0, 5, 0, 0, "Test image: invalid size 0x5"},
      {5, -1, 0, 0, "Test image: invalid size 5x-1"},
      {65537, 1, 0, 0, "Test image: invalid size 65537x1"},
      {1, 65537, 0, 0, "Test image: invalid size 1x65537"},
      {16385, 16385, 0, 0, "Test image: invalid size 16385x16385"},
      {3000000, 2000000, 0, 0, "Test image: invalid size 3000000x2000000"},
      {3, 2, 10, 10, ""},
      {3, 2, 10, 9, "Test image: the file holds too little data for a 3x2 image"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClaimError(c.width, c.height, c.least, c.available), c.message) << c.width << "x" << c.height;
}

// Claims width x height, weighs `least` bytes against `available`, then makes
// a picture of made_width x made_height.
class TestDecoder final : public PictureDecoder {
 public:
  TestDecoder(int width, int height, uint64_t least, uint64_t available, int made_width, int made_height,
              bool& pixels_read)
      : width_(width),
        height_(height),
        least_(least),
        available_(available),
        made_width_(made_width),
        made_height_(made_height),
        pixels_read_(pixels_read) {}

  ImageClaim ReadHeader() override {
    const ImageClaim claim("Test", width_, height_);
    claim.Data(least_, available_);
    return claim;
  }
  DecodedImage ReadPixels() override {
    pixels_read_ = true;
    DecodedImage image;
    image.bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    image.bitmap.SetSize(made_width_, made_height_);
    return image;
  }

 private:
  int width_, height_;
  uint64_t least_, available_;
  int made_width_, made_height_;
  bool& pixels_read_;
};

TEST(PictureDecoder, APictureIsMadeOnlyForAClaimThatStands) {
  bool pixels_read = false;
  EXPECT_THROW(DecodePicture(TestDecoder(70000, 2, 0, 0, 70000, 2, pixels_read)), Exception);
  EXPECT_THROW(DecodePicture(TestDecoder(3, 2, 10, 9, 3, 2, pixels_read)), Exception);
  EXPECT_FALSE(pixels_read);

  const DecodedImage image = DecodePicture(TestDecoder(3, 2, 10, 10, 3, 2, pixels_read));
  EXPECT_TRUE(pixels_read);
  EXPECT_EQ(image.bitmap.Width(), 3);
  EXPECT_EQ(image.bitmap.Height(), 2);
}

// A picture other than the one weighed would slip past the caps: the loader
// takes it for the decoder's fault. Turned upright, it is the one claimed.
TEST(PictureDecoder, ThePictureMadeIsTheOneClaimed) {
  bool pixels_read = false;
  EXPECT_NO_THROW(DecodePicture(TestDecoder(3, 2, 0, 0, 2, 3, pixels_read)));
  EXPECT_THROW(DecodePicture(TestDecoder(3, 2, 0, 0, 3, 3, pixels_read)), std::logic_error);
}

}  // namespace
