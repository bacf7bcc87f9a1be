// Exceptions and string helpers: every failure in the program is an Exception
// whose message the application shows in its error box.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// The file could not be opened or read; the message names the file and the reason.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A file could not be created or written; the message names the file and the
// reason. Denied() when the place refuses writing (no permission, a read-only
// medium or share), not for a missing folder, a full disk or a file in use.
class EFCreateError : public Exception {
 public:
  EFCreateError(const std::string& message, bool denied) : Exception(message), denied_(denied) {}
  bool Denied() const { return denied_; }

 private:
  bool denied_;
};

// A failed argument check; the message is "check (unit, line n)".
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// printf-style formatting into a std::string.
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The text the error box shows for a message: a full stop is appended when the
// last character's code is above that of '.'.
std::string ErrorBoxText(const std::string& message);

// The message of whatever was thrown, for the error box.
std::string CurrentExceptionMessage();

// ASCII lower-casing, as file-name extensions are compared.
std::string LowerCase(std::string s);

// The extension of a file name, dot included: the text from the last '.' that
// follows the last '\\' and ':' (and '/' outside Windows); empty when there is none.
std::string ExtractFileExt(const std::string& name);
