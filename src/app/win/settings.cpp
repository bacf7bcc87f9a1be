// The settings file beside the executable: background colour and ticked items.
#include <windows.h>

#include <string>
#include <vector>

#include "app/settings_format.h"
#include "app/win/main_form.h"
#include "platform/files.h"
#include "platform/sysutils.h"

namespace {

// Another copy of the program may write the file at the same moment: each
// write is whole under a name of its own and then put in place in one step,
// so the copy that closes last decides. The file ends hidden.
void WriteSettingsFile(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  // A read-only old file could not be replaced.
  const DWORD attributes = GetFileAttributesA(file_name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(file_name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  WriteFileAtomically(file_name, bytes, true);
}

}  // namespace

void TForm1::LoadSettings() {
  // No file, or a folder of that name: the defaults stay.
  const DWORD attributes = GetFileAttributesA(SettingsFile.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  ApplySettings(
      ReadFileBytes(SettingsFile), [this](TColor color) { SetColor(color); }, PopupMenu1);
}

void TForm1::SaveSettings() { WriteSettingsFile(SettingsFile, FormatSettings(Color(), PopupMenu1)); }
