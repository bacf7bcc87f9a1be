// The meta box of a HEIF file (ISO/IEC 23008-12): its items, where their
// data lies, their properties and the references between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codecs/avif_boxes.h"

struct Extent {
  uint64_t offset = 0, length = 0;  // length 0: to the end of the data
};

struct Location {
  unsigned construction_method = 0;  // 0: in the file, 1: in the 'idat' box
  unsigned data_reference = 0;       // 0: this file
  std::vector<Extent> extents;
};

struct Association {
  unsigned index = 0;  // into the property container, from 1
  bool essential = false;
};

struct Reference {
  uint32_t type = 0, from = 0;
  std::vector<uint32_t> to;
};

struct Meta {
  uint32_t handler = 0;  // 'pict' for pictures
  bool has_primary = false;
  uint32_t primary = 0;
  std::map<uint32_t, uint32_t> item_types;
  std::map<uint32_t, Location> locations;
  std::map<uint32_t, std::vector<Association>> associations;
  std::vector<Box> properties;  // the property container's boxes; items name them from 1
  std::vector<Reference> references;
  bool has_idat = false;
  ByteRange idat;
};

// Reads the meta box; "AVIF image: ..." for a damaged one.
Meta ReadMeta(const Box& box);

// What an item's properties say, as far as this reader uses them.
struct Properties {
  bool has_size = false;
  int64_t width = 0, height = 0;
  bool has_config = false;
  Av1Config config;
  int pixi_depth = 0;  // 0: no pixel information
  bool has_nclx = false;
  Nclx nclx;
  bool has_clap = false;
  uint32_t clap[8] = {};
  int quarter_turns = 0;  // anticlockwise ('irot')
  int mirror = -1;        // as AvifPicture::mirror ('imir')
  int operating_point = 0;
};

// An item's properties; an essential one this reader does not know refuses
// the picture, which cannot be shown right without it.
Properties PropertiesOf(const Meta& meta, uint32_t item);

// The kind of auxiliary image an item is, "" when it says none.
std::string AuxTypeOf(const Meta& meta, uint32_t item);

// The tiles a grid item names, in their order; null when it names none.
const Reference* TilesOf(const Meta& meta, uint32_t grid);
