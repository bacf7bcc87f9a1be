// The settings file: background colour and ticked items, kept beside the
// executable, or in the user's application-data folder where the program's
// own folder refuses writing.
#include <windows.h>
// shlobj.h needs the types windows.h declares.
#include <shlobj.h>

#include <string>
#include <vector>

#include "app/settings_format.h"
#include "app/win/main_form.h"
#include "platform/files.h"
#include "platform/sysutils.h"

namespace {

// Where the settings go when the program's folder cannot be written (a 64-bit
// program in Program Files, which Windows does not virtualise; a read-only
// share): the same name in %APPDATA%\Tessellite. Empty when there is no such folder.
std::string AppDataSettingsFile(const std::string& beside_program) {
  char folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return std::string();
  return std::string(folder) + "\\Tessellite\\" + beside_program.substr(beside_program.find_last_of("\\/:") + 1);
}

// Another copy of the program may write the file at the same moment: each
// write is whole under a name of its own and then put in place in one step,
// so the copy that closes last decides. The file ends hidden.
void WriteSettingsFile(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  // A read-only old file could not be replaced; it is read-only again when it stays.
  const DWORD attributes = GetFileAttributesA(file_name.c_str());
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (read_only) SetFileAttributesA(file_name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  try {
    WriteFileAtomically(file_name, bytes, true);
  } catch (...) {
    if (read_only) SetFileAttributesA(file_name.c_str(), attributes);
    throw;
  }
}

// The last-write time of a plain file; false for a folder or no file.
bool LastWrite(const std::string& file_name, FILETIME& time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(file_name.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  time = data.ftLastWriteTime;
  return true;
}

}  // namespace

void TForm1::LoadSettings() {
  // The file beside the program, or the one in application data; when both
  // are there the newer, since a close whose folder refused writing left the
  // one beside the program behind. Folders of those names do not count; no
  // file anywhere keeps the defaults.
  const std::string elsewhere = AppDataSettingsFile(SettingsFile);
  FILETIME beside_time{}, elsewhere_time{};
  const bool beside = LastWrite(SettingsFile, beside_time);
  const bool in_app_data = !elsewhere.empty() && LastWrite(elsewhere, elsewhere_time);
  if (!beside && !in_app_data) return;
  const std::string& file =
      in_app_data && (!beside || CompareFileTime(&elsewhere_time, &beside_time) > 0) ? elsewhere : SettingsFile;
  ApplySettings(
      ReadFileBytes(file), [this](TColor color) { SetColor(color); }, PopupMenu1);
}

void TForm1::SaveSettings() {
  const std::vector<uint8_t> bytes = FormatSettings(Color(), PopupMenu1);
  try {
    WriteSettingsFile(SettingsFile, bytes);
  } catch (const EFCreateError& beside_program) {
    // Only a folder that refuses writing sends the settings elsewhere; a
    // missing folder or a full disk is reported, and the window stays open.
    const std::string elsewhere = AppDataSettingsFile(SettingsFile);
    if (!beside_program.Denied() || elsewhere.empty()) throw;
    try {
      CreateDirectoryA(elsewhere.substr(0, elsewhere.rfind('\\')).c_str(), nullptr);
      WriteSettingsFile(elsewhere, bytes);
    } catch (const Exception&) {
      throw beside_program;
    }
  }
}
