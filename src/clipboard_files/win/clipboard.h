// The clipboard as the commands use it: opened on behalf of the application's
// window and always closed again, the file list the shell's Copy leaves, and
// pictures handed over as the bytes of a PNG file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_blocks.h"
#include "platform/win/gdi.h"

// Opens the clipboard for the life of the object; raises "Cannot open
// clipboard" while another program holds it open.
class ClipboardLock {
 public:
  ClipboardLock();
  ~ClipboardLock();
  ClipboardLock(const ClipboardLock&) = delete;
  ClipboardLock& operator=(const ClipboardLock&) = delete;
};

// The first file of the clipboard's file list when it has a picture
// extension, else "". Only the first file counts; at most 260 characters.
std::string ClipboardFileName();

// The registered format "PNG", the bytes of a PNG file, in which browsers and
// chat programs hand pictures over (Wine maps it to X's image/png); 0 when it
// cannot be registered.
UINT PngClipboardFormat();
// Whether the clipboard offers a picture Paste takes: a PNG, a bitmap or a
// file list. The clipboard is not opened.
bool ClipboardOffersPicture();
// A copy of the clipboard's data in the format, taken with the clipboard open
// only for the copy. Raises an error when the clipboard holds none.
TBlockArray<uint8_t> ClipboardBytes(UINT format);
// The bytes in a movable block of global memory, the form the clipboard takes.
OwnedGlobal GlobalBytes(const std::vector<uint8_t>& bytes);
