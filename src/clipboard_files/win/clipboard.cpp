#include "clipboard_files/win/clipboard.h"

#include <windows.h>
// shellapi.h needs the types windows.h declares.
#include <shellapi.h>

#include <shellapi.h>

#include "clipboard_files/picture_extension.h"
#include "platform/sysutils.h"
#include "platform/win/application.h"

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
