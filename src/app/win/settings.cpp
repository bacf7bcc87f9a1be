// The settings file beside the executable: background colour and ticked items.
#include <windows.h>

#include <string>
#include <vector>

#include "app/settings_format.h"
#include "app/win/main_form.h"
#include "platform/files.h"
#include "platform/sysutils.h"

namespace {

std::string FileError(const char* what, const std::string& file_name) {
  return Format("%s \"%s\". %s", what, file_name.c_str(), LastSystemErrorText().c_str());
}

// Writes the new file completely under another name in the same folder and
// only then puts it in place of the old one, so that a crash or a power cut
// leaves the old file or the new one, never half of one. The file ends hidden.
void ReplaceWithHiddenFile(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  const std::string temporary = file_name + ".tmp";
  // A hidden or read-only leftover of an interrupted write could not be re-created.
  SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE file =
      CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw Exception(FileError("Cannot create file", file_name));
  DWORD written = 0;
  const bool complete = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size() && FlushFileBuffers(file);
  const std::string write_error = complete ? "" : FileError("Write error in", file_name);
  CloseHandle(file);
  if (!complete) {
    DeleteFileA(temporary.c_str());
    throw Exception(write_error);
  }
  SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_HIDDEN);
  // A read-only old file could not be replaced.
  SetFileAttributesA(file_name.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!MoveFileExA(temporary.c_str(), file_name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const std::string error = FileError("Cannot create file", file_name);
    DeleteFileA(temporary.c_str());
    throw Exception(error);
  }
}

}  // namespace

void TForm1::LoadSettings() {
  // No file, or a folder of that name: the defaults stay.
  const DWORD attributes = GetFileAttributesA(SettingsFile.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  ApplySettings(
      ReadFileBytes(SettingsFile), [this](TColor color) { SetColor(color); }, PopupMenu1);
}

void TForm1::SaveSettings() { ReplaceWithHiddenFile(SettingsFile, FormatSettings(Color(), PopupMenu1)); }
