#include "clipboard_files/picture_extension.h"

#include "platform/picture.h"
#include "platform/sysutils.h"

bool IsPictureFileName(const std::string& file_name) {
  const std::string extension = LowerCase(ExtractFileExt(file_name));
  if (extension.empty()) return false;
  const TFileFormatsList& formats = FilledFileFormats();
  return formats.Find(extension.substr(1)) != nullptr ||
         formats.Mask(ExtensionMatch::kInMask).find(extension) != std::string::npos;
}
