// The picture formats in the order the program registers them. Lookups take
// the newest registration of an extension, so the order decides which decoder
// reads a file; the mask lists every entry, duplicates included.
#include "codecs/register_formats.h"

#include "codecs/decoders.h"

namespace {

TGraphicLoader Decoder(DecodeFunction decode) {
  return [decode](const std::string& file_name) {
    auto graphic = std::make_unique<TDecodedGraphic>(decode);
    graphic->LoadFromFile(file_name);
    return std::unique_ptr<TGraphic>(std::move(graphic));
  };
}

struct Registration {
  const char* extensions;  // space separated
  const char* description;
  const char* class_name;
  TGraphicLoader load;
};

template <size_t N>
void Register(TFileFormatsList& list, const Registration (&registrations)[N], ExtensionMatch match) {
  for (const Registration& r : registrations) {
    std::string extensions = r.extensions;
    size_t start = 0;
    while (start < extensions.size()) {
      size_t end = extensions.find(' ', start);
      if (end == std::string::npos) end = extensions.size();
      list.Add(extensions.substr(start, end - start), r.description, r.class_name, r.load, match);
      start = end + 1;
    }
  }
}

}  // namespace

void RegisterPictureFormats(TFileFormatsList& list) {
  // The formats the program has always read. A dropped or pasted file passes
  // when its extension occurs anywhere in their mask, so the beginning of one
  // of theirs (".jp") passes too, as it always has, and fails only at loading.
  const Registration older[] = {
      // The picture class's own formats.
      {"wmf emf", "Metafiles", "TMetafile", Decoder(DecodeMetafile)},
      {"ico", "Icon", "TIcon", Decoder(DecodeIco)},
      {"bmp", "Bitmaps", "TBitmap", Decoder(DecodeBitmapFile)},
      // JPEG codec.
      {"jpeg jpg", "JPEG Image File", "TJPEGImage", Decoder(DecodeJpeg)},
      // The format readers of the image-processing pack.
      {"bmp", "Windows bitmaps", "TBitmap", Decoder(DecodeBitmapFile)},
      {"ico", "Windows icons", "TIcon", Decoder(DecodeIco)},
      {"wmf emf", "Windows metafiles", "TMetafile", Decoder(DecodeMetafile)},
      {"jfif jpg jpe jpeg", "JPEG images", "TJPEGImage", Decoder(DecodeJpeg)},
      {"rle dib", "Run length encoded Windows bitmaps", "TBitmap", Decoder(DecodeBitmapFile)},
      {"win vst vda tga icb", "Truevision images", "TTargaGraphic", Decoder(DecodeTarga)},
      {"tiff tif fax", "TIFF images", "TTIFFGraphic", Decoder(DecodeTiff)},
      {"eps", "Encapsulated Postscript images", "TEPSGraphic", Decoder(DecodeEps)},
      {"pcx pcc scr", "ZSoft Paintbrush images", "TPCXGraphic", Decoder(DecodePcx)},
      {"rpf rla", "Alias/Wavefront images", "TRLAGraphic", Decoder(DecodeRla)},
      {"sgi rgba rgb bw", "SGI images", "TSGIGraphic", Decoder(DecodeSgi)},
      {"psd pdd", "Photoshop images", "TPSDGraphic", Decoder(DecodePsd)},
      {"ppm pgm pbm", "Portable pixel/gray/bitmaps", "TPPMGraphic", Decoder(DecodePnm)},
      {"cel pic", "Autodesk images", "TAutodeskGraphic", Decoder(DecodeAutodesk)},
      {"pcd", "Kodak Photo-CD images", "TPCDGraphic", Decoder(DecodePcd)},
      {"gif", "CompuServe images", "TGIFGraphic", Decoder(DecodeGif)},
      {"cut", "Dr. Halo images", "TCUTGraphic", Decoder(DecodeCut)},
      {"psp", "Paintshop Pro images", "TPSPGraphic", Decoder(DecodePsp)},
      {"png", "Portable network graphic images", "TPNGGraphic", Decoder(DecodePng)},
      // JPEG 2000 codec.
      {"jp2 j2k jpc", "JPEG 2000 images", "TJpeg2000Bitmap", Decoder(DecodeJpeg2000)},
      // GIF and PNG codecs (they register upper case).
      {"GIF", "GIF Image", "TGIFImage", Decoder(DecodeGif)},
      {"PNG", "Portable Network Graphics", "TPNGObject", Decoder(DecodePng)},
  };
  // Pictures of today's web and phones, after all of the above. Only their
  // whole extensions pass: the beginnings of these are other files' (".avi"
  // is a video, ".a" a library).
  const Registration newer[] = {
      {"webp", "WebP images", "TWebPImage", Decoder(DecodeWebp)},
      {"avif", "AVIF images", "TAVIFImage", Decoder(DecodeAvif)},
  };
  Register(list, older, ExtensionMatch::kInMask);
  Register(list, newer, ExtensionMatch::kWhole);
}
