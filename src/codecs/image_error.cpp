/*
 * Throws every decoder's errors as one Exception with one message form.
 */
#include "codecs/image_error.h"

#include "platform/sysutils.h"

void FailImage(const std::string& format_name, const std::string& what) {
  throw Exception(format_name + " image: " + what);
}
