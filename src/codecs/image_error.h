// The one form of every decoder's error.
#pragma once

#include <string>

// Raises "<format_name> image: <what>" as an Exception.
[[noreturn]] void FailImage(const std::string& format_name, const std::string& what);
