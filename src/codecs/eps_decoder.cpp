// Encapsulated PostScript: only the screen preview is shown, the TIFF or
// Windows metafile that a DOS binary header points to. PostScript itself is
// not rendered, so a file without such a preview cannot be loaded.
#include <cstring>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"

namespace {

const char kFormat[] = "Encapsulated PostScript";
const uint8_t kBinaryHeader[4] = {0xC5, 0xD0, 0xD3, 0xC6};

// The preview's own claim.
class EpsDecoder final : public PictureDecoder {
 public:
  EpsDecoder(const uint8_t* data, size_t size, const std::string& file_name)
      : in_(data, size, kFormat), file_name_(file_name) {}
  ImageClaim ReadHeader() override {
    preview_ = FindPreview();
    return preview_->ReadHeader();
  }
  DecodedImage ReadPixels() override { return preview_->ReadPixels(); }

 private:
  std::unique_ptr<PictureDecoder> FindPreview();

  ByteReader in_;
  std::string file_name_;
  std::unique_ptr<PictureDecoder> preview_;
};

std::unique_ptr<PictureDecoder> EpsDecoder::FindPreview() {
  const uint8_t* data = in_.Data();
  const size_t size = in_.Size();
  if (size < 4 || std::memcmp(data, kBinaryHeader, 4) != 0) {
    if (size >= 2 && data[0] == '%' && data[1] == '!')
      in_.Fail("the file has no preview picture, and PostScript itself cannot be shown");
    in_.Fail("not an Encapsulated PostScript file");
  }
  // Positions and lengths of the PostScript, metafile and TIFF sections.
  in_.Skip(4 + 8);
  const size_t metafile_at = in_.U32LE();
  const size_t metafile_length = in_.U32LE();
  const size_t tiff_at = in_.U32LE();
  const size_t tiff_length = in_.U32LE();
  if (tiff_length > 0) {
    in_.Seek(tiff_at);
    return NewTiffDecoder(in_.Take(tiff_length), tiff_length, file_name_);
  }
  if (metafile_length > 0) {
    in_.Seek(metafile_at);
    return NewMetafileDecoder(in_.Take(metafile_length), metafile_length);
  }
  in_.Fail("the file has no preview picture, and PostScript itself cannot be shown");
}

}  // namespace

DecodedImage DecodeEps(const uint8_t* data, size_t size, const std::string& file_name) {
  return DecodePicture(EpsDecoder(data, size, file_name));
}
