// The file decoders, one file each in this folder.
#pragma once

#include <memory>

#include "codecs/decoded_graphic.h"

class PictureDecoder;

// BMP, RLE and DIB files, alpha channel included (codecs/bmp.cpp).
DecodedImage DecodeBitmapFile(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeIco(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeMetafile(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeJpeg(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeTarga(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeTiff(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeEps(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodePcx(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeRla(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeSgi(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodePsd(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodePnm(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeAutodesk(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodePcd(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeGif(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeCut(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodePsp(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodePng(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeJpeg2000(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeWebp(const uint8_t* data, size_t size, const std::string& file_name);
DecodedImage DecodeAvif(const uint8_t* data, size_t size, const std::string& file_name);

// The decoders of pictures that other files hold whole: PNG and BMP images in
// icons, JPEG and PNG images as a bitmap's pixels, the TIFF and metafile
// previews of Encapsulated PostScript.
std::unique_ptr<PictureDecoder> NewPngDecoder(const uint8_t* data, size_t size);
std::unique_ptr<PictureDecoder> NewJpegDecoder(const uint8_t* data, size_t size);
std::unique_ptr<PictureDecoder> NewTiffDecoder(const uint8_t* data, size_t size, const std::string& file_name);
std::unique_ptr<PictureDecoder> NewMetafileDecoder(const uint8_t* data, size_t size);
