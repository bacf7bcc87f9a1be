#include "platform/picture.h"

#include "platform/sysutils.h"

void TFileFormatsList::Add(const std::string& extension, const std::string& description, const std::string& class_name,
                           TGraphicLoader load, ExtensionMatch match) {
  entries_.push_back(TFileFormat{LowerCase(extension), description, class_name, std::move(load), match});
}

const TFileFormat* TFileFormatsList::Find(const std::string& extension) const {
  const std::string wanted = LowerCase(extension);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->Extension == wanted) return &*it;
  return nullptr;
}

std::string TFileFormatsList::Mask(std::optional<ExtensionMatch> only) const {
  std::string mask;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (only && it->Match != *only) continue;
    if (!mask.empty()) mask += ';';
    mask += "*." + it->Extension;
  }
  return mask;
}

TFileFormatsList& FileFormats() {
  static TFileFormatsList list;
  return list;
}

// An empty registry would refuse every file as if its extension were unknown;
// it means the start forgot to fill it.
const TFileFormatsList& FilledFileFormats() {
  const TFileFormatsList& list = FileFormats();
  if (list.Entries().empty()) throw Exception("No picture formats are registered");
  return list;
}

std::string PictureFileMask() { return FilledFileFormats().Mask(); }

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) bitmap->OnChange = [this] { Changed(); };
  Changed();
}

TBitmap& TPicture::Bitmap() {
  auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get());
  if (!bitmap) {
    SetGraphic(std::make_unique<TBitmap>());
    bitmap = static_cast<TBitmap*>(graphic_.get());
  }
  return *bitmap;
}

void TPicture::LoadFromFile(const std::string& file_name) {
  std::string ext = ExtractFileExt(file_name);
  if (!ext.empty()) ext.erase(0, 1);
  const TFileFormat* format = FilledFileFormats().Find(ext);
  if (!format) throw Exception(Format("Unknown picture file extension (.%s)", ext.c_str()));
  SetGraphic(format->Load(file_name));
}

void TPicture::Changed() {
  if (OnChange) OnChange();
}
