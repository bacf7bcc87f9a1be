#include "codecs/data_check.h"

#include "platform/sysutils.h"

void CheckDataSuffices(uint64_t least_bytes, uint64_t available_bytes, int64_t width, int64_t height,
                       const char* format_name) {
  if (available_bytes < least_bytes)
    throw Exception(Format("%s image: the file holds too little data for a %lldx%lld image", format_name,
                           static_cast<long long>(width), static_cast<long long>(height)));
}
