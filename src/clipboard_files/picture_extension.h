// Whether a file name looks like a picture file the registry can read: the
// test behind dropped files and file names pasted from the clipboard.
#pragma once

#include <string>

// True when the name's lower-cased extension (dot included) is not empty and
// is a registered extension whole, or occurs somewhere in the mask of the
// formats registered with ExtensionMatch::kInMask. Being a substring test,
// that also passes the beginning of such an extension (".jp"), a bare "."
// and an extension followed by ";" (".png;"); the beginnings of the formats
// matched whole (".avi", ".we") do not pass.
bool IsPictureFileName(const std::string& file_name);
