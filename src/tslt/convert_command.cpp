// convert: files loaded as a dropped file is loaded and saved as the save
// command saves them; one file, or many into a folder.
#include <cstdint>
#include <cstdio>
#include <map>

#include "clipboard_files/save_graphic.h"
#include "image/bitmapstuff.h"
#include "tslt/command.h"

namespace {

#ifdef _WIN32
const char* const kPathDelimiters = "\\/:";
const char kPathDelimiter = '\\';
#else
const char* const kPathDelimiters = "/";
const char kPathDelimiter = '/';
#endif

void ConvertFile(const std::string& input, const std::string& output) {
  const PBitmap image = LoadBitmapFromFile(input);
  SaveGraphicToFile(*image, output);
}

// FOLDER/NAME.FORMAT for an input PATH/NAME.EXT.
std::string OutputName(const std::string& input, const std::string& folder, const std::string& format) {
  std::string name = input.substr(input.find_last_of(kPathDelimiters) + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  std::string output = folder;
  if (!output.empty() && std::string(kPathDelimiters).find(output.back()) == std::string::npos)
    output += kPathDelimiter;
  return output + name + "." + format;
}

// A key under which two names of the same file compare equal (as far as the
// name tells: Windows' file names ignore case).
std::string FileKey(const std::string& name) {
#ifdef _WIN32
  return LowerCase(name);
#else
  return name;
#endif
}

// Converts each input into the folder; a failure is reported on standard
// error and the rest still converted. Two inputs with the same name would
// write the same file: the later one fails instead of replacing the first.
void ConvertIntoFolder(const Args& inputs, const std::string& folder, std::string format) {
  if (!format.empty() && format[0] == '.') format.erase(0, 1);
  std::map<std::string, std::string> written;  // output key -> input
  int failed = 0;
  for (const std::string& input : inputs) {
    const std::string output = OutputName(input, folder, format);
    try {
      const auto earlier = written.find(FileKey(output));
      if (earlier != written.end())
        throw Exception(Format("%s is already the output of %s", output.c_str(), earlier->second.c_str()));
      ConvertFile(input, output);
      written[FileKey(output)] = input;
    } catch (...) {
      std::fprintf(stderr, "%s: %s\n", input.c_str(), ErrorBoxText(CurrentExceptionMessage()).c_str());
      ++failed;
    }
  }
  if (failed) throw Exception(Format("%d of %d files not converted", failed, static_cast<int>(inputs.size())));
}

void Convert(const Args& args) {
  RequireArgs(args, 2, SIZE_MAX);
  if (args.size() == 2) return ConvertFile(args[0], args[1]);
  ConvertIntoFolder(Args(args.begin(), args.end() - 2), args.end()[-2], args.back());
}

}  // namespace

TSLT_COMMAND(convert, "convert", "IN OUT | IN... FOLDER FORMAT", Convert);
