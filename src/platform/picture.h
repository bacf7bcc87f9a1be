// TPicture holds one graphic of any class; TFileFormatsList is the registry
// that maps file-name extensions to the graphic classes that read them. The
// platform reads no file format itself: the codecs register theirs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics.h"

// Reads the named file into a new graphic; errors name the file.
using TGraphicLoader = std::function<std::unique_ptr<TGraphic>(const std::string& file_name)>;

// How the picture-extension test (dropped files, clipboard file lists) finds a
// file name's extension among the registered ones.
enum class ExtensionMatch {
  kInMask,  // anywhere in the mask of these entries: ".png", and also ".pn", ".p", "." and ".png;"
  kWhole,   // only as the whole extension
};

struct TFileFormat {
  std::string Extension;  // lower case, no dot
  std::string Description;
  std::string ClassName;
  TGraphicLoader Load;
  ExtensionMatch Match;
};

class TFileFormatsList {
 public:
  // Appends an entry; the extension is stored lower-cased and may repeat.
  void Add(const std::string& extension, const std::string& description, const std::string& class_name,
           TGraphicLoader load, ExtensionMatch match = ExtensionMatch::kWhole);
  // The newest entry for the extension (case-insensitive), or nullptr.
  const TFileFormat* Find(const std::string& extension) const;
  const std::vector<TFileFormat>& Entries() const { return entries_; }
  // "*.ext" for every entry from the newest to the oldest, joined by ";"; with
  // a match given, only for the entries registered with it.
  std::string Mask(std::optional<ExtensionMatch> only = std::nullopt) const;

 private:
  std::vector<TFileFormat> entries_;
};

// The program's registry: empty until the program fills it at start, before
// anything loads a file (RegisterPictureFormats of the codecs).
TFileFormatsList& FileFormats();

// The program's registry for a lookup: fails while nothing is registered.
const TFileFormatsList& FilledFileFormats();

// The registry's mask; like loading a file, fails while nothing is registered.
std::string PictureFileMask();

class TPicture {
 public:
  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  // The picture's bitmap; a picture holding nothing or another class is given
  // a new empty bitmap first.
  TBitmap& Bitmap();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  // Chooses the class by the extension; raises "Unknown picture file extension (.%s)".
  void LoadFromFile(const std::string& file_name);

  // Called when the graphic is replaced or changes.
  std::function<void()> OnChange;

 private:
  void Changed();
  std::unique_ptr<TGraphic> graphic_;
};
