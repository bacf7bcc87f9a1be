#include "clipboard_files/win/clipboard.h"

#include <windows.h>
// shellapi.h needs the types windows.h declares.
#include <shellapi.h>

#include <cstring>

#include "clipboard_files/picture_extension.h"
#include "platform/sysutils.h"
#include "platform/win/application.h"

namespace {

// A global memory block locked for the life of the object.
class LockedGlobal {
 public:
  explicit LockedGlobal(HGLOBAL memory) : memory_(memory), data_(static_cast<uint8_t*>(GlobalLock(memory))) {}
  ~LockedGlobal() {
    if (data_) GlobalUnlock(memory_);
  }
  LockedGlobal(const LockedGlobal&) = delete;
  LockedGlobal& operator=(const LockedGlobal&) = delete;
  uint8_t* Data() const { return data_; }

 private:
  HGLOBAL memory_;
  uint8_t* data_;
};

}  // namespace

ClipboardLock::ClipboardLock() {
  if (!OpenClipboard(Application.Handle())) throw Exception("Cannot open clipboard");
}

ClipboardLock::~ClipboardLock() { CloseClipboard(); }

std::string ClipboardFileName() {
  if (!IsClipboardFormatAvailable(CF_HDROP)) return std::string();
  ClipboardLock lock;
  // The handle stays the clipboard's: read, never released.
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  if (!drop) return std::string();
  char name[261] = {};
  DragQueryFileA(drop, 0, name, sizeof name);
  return IsPictureFileName(name) ? std::string(name) : std::string();
}

UINT PngClipboardFormat() { return RegisterClipboardFormatA("PNG"); }

bool ClipboardOffersPicture() {
  const UINT png = PngClipboardFormat();
  return (png && IsClipboardFormatAvailable(png)) || IsClipboardFormatAvailable(CF_BITMAP) ||
         IsClipboardFormatAvailable(CF_HDROP);
}

TBlockArray<uint8_t> ClipboardBytes(UINT format) {
  ClipboardLock lock;
  // The handle stays the clipboard's: read, never released.
  const HGLOBAL data = GetClipboardData(format);
  const LockedGlobal locked(data);
  if (!data || !locked.Data()) throw Exception("The picture on the clipboard cannot be read");
  TBlockArray<uint8_t> bytes(GlobalSize(data));
  if (bytes.size()) std::memcpy(bytes.data(), locked.Data(), bytes.size());
  return bytes;
}

OwnedGlobal GlobalBytes(const std::vector<uint8_t>& bytes) {
  OwnedGlobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
  const LockedGlobal locked(memory.Get());
  if (!locked.Data()) throw Exception("Not enough memory to put the image on the clipboard");
  std::memcpy(locked.Data(), bytes.data(), bytes.size());
  return memory;
}
