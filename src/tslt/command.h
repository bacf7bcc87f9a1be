// Subcommands of tslt register themselves; each lives in its own file.
#pragma once

#include <string>
#include <vector>

#include "platform/sysutils.h"

using Args = std::vector<std::string>;

struct TsltCommand {
  const char* name;
  const char* usage;  // arguments after the name
  // Runs with the arguments after the name; errors are Exceptions.
  void (*run)(const Args& args);
};

struct TsltRegistrar {
  explicit TsltRegistrar(const TsltCommand& command);
};

#define TSLT_COMMAND(id, name, usage, fn) static const TsltRegistrar id##_registrar(TsltCommand{name, usage, fn})

// The arguments do not fit the command: tslt prints the message (if any) and
// the command's usage, and exits 2 instead of 1.
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

// Raises a UsageError when the argument count is outside [min, max].
void RequireArgs(const Args& args, size_t min, size_t max);
// Parses a decimal integer; raises the UsageError "'%s' is not a valid integer value".
int ParseInt(const std::string& text);
