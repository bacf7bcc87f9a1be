// tslt: the program's own image core on files, for batch work, tests and benchmarks.
//
// Exit codes: 0 done, 1 an operation failed (its message on standard error),
// 2 a wrong command line (the usage on standard error).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "codecs/register_formats.h"
#include "tsl_version.h"
#include "tslt/command.h"

namespace {

constexpr int kFailed = 1;
constexpr int kWrongCommandLine = 2;

std::map<std::string, TsltCommand>& Commands() {
  static std::map<std::string, TsltCommand> commands;
  return commands;
}

std::string CommandLine(const TsltCommand& command) {
  return *command.usage ? Format("tslt %s %s", command.name, command.usage) : Format("tslt %s", command.name);
}

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: tslt COMMAND ARGUMENTS...\n");
  for (const auto& entry : Commands()) std::fprintf(out, "  %s\n", CommandLine(entry.second).c_str());
  std::fprintf(out, "  tslt --help | -h | --version\n");
}

int WrongCommandLine(const std::string& message) {
  std::fprintf(stderr, "tslt: %s\n", message.c_str());
  PrintUsage(stderr);
  return kWrongCommandLine;
}

// Success once the output has reached its reader: a result lost on the way
// (a full disk, a closed pipe) is a failure too.
int Done() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "Cannot write to standard output.\n");
  return kFailed;
}

int Run(const TsltCommand& command, const Args& args) {
  try {
    command.run(args);
  } catch (const UsageError& e) {
    if (*e.what()) std::fprintf(stderr, "%s\n", ErrorBoxText(e.what()).c_str());
    std::fprintf(stderr, "usage: %s\n", CommandLine(command).c_str());
    return kWrongCommandLine;
  } catch (...) {
    std::fprintf(stderr, "%s\n", ErrorBoxText(CurrentExceptionMessage()).c_str());
    return kFailed;
  }
  return Done();
}

}  // namespace

TsltRegistrar::TsltRegistrar(const TsltCommand& command) { Commands()[command.name] = command; }

void RequireArgs(const Args& args, size_t min, size_t max) {
  if (args.size() < min || args.size() > max) throw UsageError("");
}

int ParseInt(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || errno != 0 || value < INT32_MIN || value > INT32_MAX)
    throw UsageError(Format("'%s' is not a valid integer value", text.c_str()));
  return static_cast<int>(value);
}

int main(int argc, char** argv) {
  if (argc < 2) return WrongCommandLine("no command given");
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    PrintUsage(stdout);
    return Done();
  }
  if (first == "--version") {
    std::printf("tslt (Tessellite) %s\n", TSL_VERSION);
    return Done();
  }
  const auto it = Commands().find(first);
  if (it == Commands().end()) return WrongCommandLine(Format("unknown command '%s'", first.c_str()));
  RegisterPictureFormats(FileFormats());  // files load as in the program
  return Run(it->second, Args(argv + 2, argv + argc));
}
