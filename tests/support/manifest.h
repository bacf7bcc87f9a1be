// The list of test pictures (tests/fixtures/MANIFEST.tsv): path, what the file
// tests and, in its description, the references that show its expected
// decoding.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

struct ManifestEntry {
  std::string path;         // below the fixtures folder
  std::string description;  // starts with a tag such as [valid] or [BROKEN]
  bool Tagged(const char* tag) const { return description.rfind(tag, 0) == 0; }
};

// Entries whose path starts with prefix, in the manifest's order.
inline std::vector<ManifestEntry> ManifestEntries(const std::string& prefix) {
  std::vector<ManifestEntry> entries;
  std::ifstream in(Fixture("MANIFEST.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find('\t');
    if (first == std::string::npos || line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t second = line.find('\t', first + 1);
    const size_t third = line.find('\t', second + 1);
    entries.push_back({line.substr(0, first), line.substr(second + 1, third - second - 1)});
  }
  return entries;
}
