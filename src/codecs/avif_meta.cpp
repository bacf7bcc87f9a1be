/*
 * Turns a HEIF meta box into a Meta and answers questions about single items from it. ReadMeta
 * walks the box's children once. It hands the first 'iloc', 'iinf' and 'iref' to their readers and
 * passes over later copies. Within the first 'iprp' it keeps the property boxes of an 'ipco' as a
 * list and reads each 'ipma' into per-item associations. PropertiesOf, AuxTypeOf and TilesOf only
 * look up what ReadMeta stored, so they need its result. Anything damaged or over a limit ends in
 * FailAvif.
 */
#include "codecs/avif_meta.h"

#include <utility>

namespace {

// Data extents beyond what any picture needs would only cost time.
constexpr size_t kMaxExtents = 65536;
// An item refers to others for a few reasons (its tiles, its alpha, its
// premultiplication, metadata, a thumbnail); more references than that many
// for each of kMaxItems items would only cost time.
constexpr size_t kMaxReferences = 16 * kMaxItems;

// Each item's extents are kept in the order the box lists them. An item id listed twice keeps its
// first location, since emplace leaves an existing entry in place.
void ReadLocations(const Box& box, Meta& meta) {
  BoxFields f(box);
  const uint8_t version = f.FullBoxVersion();
  if (version > 2) FailAvif("an item location box of version " + std::to_string(version));
  const uint8_t sizes = f.U8(), more = f.U8();
  // Field widths are packed in nibbles. A first byte of 0x44 gives four-byte offsets and four-byte
  // lengths, and the second byte's high nibble is the base offset's width.
  const unsigned offset_size = sizes >> 4, length_size = sizes & 15, base_offset_size = more >> 4;
  const unsigned index_size = version ? more & 15 : 0;
  const uint32_t count = version < 2 ? f.U16() : f.U32();
  // The count is checked before the loop, so a huge count stops here rather than driving the loop.
  if (count > kMaxItems) FailAvif("too many items");
  size_t extents = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = version < 2 ? f.U16() : f.U32();
    Location location;
    // Only versions 1 and 2 carry the method, in the low four bits of a 16-bit field. Version 0
    // leaves it at 0, data in the file.
    if (version) location.construction_method = f.U16() & 15;
    location.data_reference = f.U16();
    const uint64_t base = f.Sized(base_offset_size);
    const unsigned extent_count = f.U16();
    // Extents are counted over all items together. Many items of a few extents each reach the same
    // limit as one item with many.
    extents += extent_count;
    if (extents > kMaxExtents) FailAvif("too many data extents");
    for (unsigned e = 0; e < extent_count; ++e) {
      // The extent index is read only to step past it. In version 0 its width is 0.
      f.Sized(index_size);
      const uint64_t offset = f.Sized(offset_size);
      // With base 2^63 and offset 2^63 + 5, the sum would wrap to 5 and point into the file. It is
      // pinned to UINT64_MAX, so it stays past the end of any data.
      const uint64_t length = f.Sized(length_size);
      // An offset past 2^64 is past any file.
      location.extents.push_back({offset > UINT64_MAX - base ? UINT64_MAX : base + offset, length});
    }
    meta.locations.emplace(id, std::move(location));
  }
}

void ReadItemInfos(const Box& box, Meta& meta) {
  BoxFields f(box);
  f.Skip(f.FullBoxVersion() == 0 ? 2 : 4);  // the entry count: the boxes themselves say
  ForEachBox(f.Rest().payload, f.Rest().size, false, [&](const Box& infe) {
    if (infe.type != Fourcc("infe")) return true;
    BoxFields entry(infe);
    const uint8_t version = entry.FullBoxVersion();
    if (version < 2) return true;  // no item type: nothing this reader shows
    // Version 2 stores 16-bit item ids, later versions 32-bit ones.
    const uint32_t id = version == 2 ? entry.U16() : entry.U32();
    const uint16_t protection = entry.U16();
    const uint32_t type = entry.U32();
    meta.item_types.emplace(id, protection ? 0 : type);  // a protected item cannot be read
    // The limit is checked after each insertion, so the item that makes kMaxItems + 1 distinct ids
    // fails. A repeated id keeps its first type and does not count again.
    if (meta.item_types.size() > kMaxItems) FailAvif("too many items");
    return true;
  });
}

// Each child box is one reference: its box type is the reference type, followed by the referring
// item, a 16-bit count and the referred items. Ids are 16 bits in version 0 and 32 bits otherwise.
void ReadReferences(const Box& box, Meta& meta) {
  BoxFields f(box);
  const bool wide = f.FullBoxVersion() != 0;
  size_t entries = 0;
  ForEachBox(f.Rest().payload, f.Rest().size, false, [&](const Box& box) {
    BoxFields r(box);
    Reference reference;
    reference.type = box.type;
    reference.from = wide ? r.U32() : r.U16();
    const unsigned count = r.U16();
    entries += count + 1;  // a reference without entries still costs its look-ups
    if (entries > kMaxReferences) FailAvif("too many item references");
    for (unsigned i = 0; i < count; ++i) reference.to.push_back(wide ? r.U32() : r.U16());
    meta.references.push_back(std::move(reference));
    return true;
  });
}

// Each entry names an item and its list of property indices. Flag bit 0 widens each index from 8
// to 16 bits, and the top bit of each value is the essential mark.
void ReadAssociations(const Box& box, Meta& meta) {
  BoxFields f(box);
  uint32_t flags = 0;
  const uint8_t version = f.FullBoxVersion(&flags);
  const uint32_t count = f.U32();
  // A list's own count is one byte, so no item gets more than 255 associations.
  if (count > kMaxItems) FailAvif("too many items");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = version < 1 ? f.U16() : f.U32();
    std::vector<Association> associations(f.U8());
    for (Association& a : associations) {
      const unsigned value = flags & 1 ? f.U16() : f.U8();
      // Example: the 8-bit value 0x83 is property 3, essential; 0x03 is the same property, not
      // essential.
      const unsigned top = flags & 1 ? 0x8000 : 0x80;
      a = {value & (top - 1), (value & top) != 0};
    }
    // A second list for the same item is dropped, as emplace keeps the first. Each 'ipma' of the
    // first 'iprp' is read into this same map.
    meta.associations.emplace(id, std::move(associations));
  }
}

}  // namespace

Meta ReadMeta(const Box& box) {
  Meta meta;
  BoxFields f(box);
  f.FullBoxVersion();
  // Only the first box of each of these kinds is read; later ones are skipped.
  bool seen_locations = false, seen_infos = false, seen_references = false, seen_properties = false;
  ForEachBox(f.Rest().payload, f.Rest().size, false, [&](const Box& child) {
    BoxFields c(child);
    switch (child.type) {
      case Fourcc("hdlr"):
        c.FullBoxVersion();
        c.U32();  // pre_defined
        meta.handler = c.U32();
        break;
      case Fourcc("pitm"):
        meta.has_primary = true;
        // Version 0 stores a 16-bit item id, later versions 32-bit.
        meta.primary = c.FullBoxVersion() == 0 ? c.U16() : c.U32();
        break;
      case Fourcc("iloc"):
        if (!seen_locations) ReadLocations(child, meta);
        seen_locations = true;
        break;
      case Fourcc("iinf"):
        if (!seen_infos) ReadItemInfos(child, meta);
        seen_infos = true;
        break;
      case Fourcc("iref"):
        if (!seen_references) ReadReferences(child, meta);
        seen_references = true;
        break;
      case Fourcc("iprp"):
        if (seen_properties) break;
        seen_properties = true;
        ForEachBox(child.payload, child.size, false, [&](const Box& part) {
          if (part.type == Fourcc("ipco")) {
            // Boxes are collected only while none are held, so a second 'ipco' adds nothing unless
            // the first was empty. Associations index this list from 1.
            if (meta.properties.empty())
              ForEachBox(part.payload, part.size, false, [&](const Box& property) {
                meta.properties.push_back(property);
                return true;
              });
          } else if (part.type == Fourcc("ipma")) {
            ReadAssociations(part, meta);
          }
          return true;
        });
        break;
      case Fourcc("idat"):
        // The payload is kept as a range, for items whose construction method is 1.
        if (!meta.has_idat) meta.idat = {child.payload, child.size};
        meta.has_idat = true;
        break;
      default: break;
    }
    return true;
  });
  return meta;
}

Properties PropertiesOf(const Meta& meta, uint32_t item) {
  Properties p;
  const auto found = meta.associations.find(item);
  // An item with no associations gets default properties: no size, no configuration, no nclx, no
  // rotation and no mirror.
  if (found == meta.associations.end()) return p;
  bool seen_pixi = false;
  for (const Association& a : found->second) {
    // Index 0 names no property and is passed over. An index past the list's end fails instead of
    // reading outside it.
    if (a.index == 0) continue;
    if (a.index > meta.properties.size()) FailAvif("an item names a property the file lacks");
    const Box& box = meta.properties[a.index - 1];
    BoxFields f(box);
    switch (box.type) {
      case Fourcc("ispe"):
        // For 'ispe', 'av1C', 'pixi' and 'clap' the first association wins. For 'irot', 'imir' and
        // 'a1op' each later one overwrites the earlier.
        if (p.has_size) break;
        f.FullBoxVersion();
        p.width = f.U32();
        p.height = f.U32();
        p.has_size = true;
        break;
      case Fourcc("av1C"):
        if (!p.has_config) p.config = ReadAv1Config(box);
        p.has_config = true;
        break;
      case Fourcc("pixi"):
        if (seen_pixi) break;
        seen_pixi = true;
        f.FullBoxVersion();
        if (f.U8() > 0) p.pixi_depth = f.U8();  // the first channel's bits; the others follow it in AV1
        break;
      case Fourcc("colr"):
        // has_nclx takes what ReadNclx returns, so a 'colr' for which it returns false does not
        // stop a later one being read.
        if (!p.has_nclx) p.has_nclx = ReadNclx(box, p.nclx);
        break;
      case Fourcc("clap"):
        if (p.has_clap) break;
        for (uint32_t& value : p.clap) value = f.U32();
        p.has_clap = true;
        break;
      // Only the low two bits are kept: a byte of 5 gives one quarter turn.
      case Fourcc("irot"): p.quarter_turns = f.U8() & 3; break;
      case Fourcc("imir"): p.mirror = f.U8() & 1; break;
      case Fourcc("a1op"): p.operating_point = f.U8(); break;
      case Fourcc("lsel"):
        // 0xFFFF selects every layer, the whole picture; any other value asks for one layer and is
        // refused.
        if (f.U16() != 0xFFFF) FailAvif("a picture of one layer of a layered image is not supported");
        break;
      // Known, and nothing this reader needs: the alpha's kind is read
      // where it is looked for, layer sizes, pixel aspect, content light.
      case Fourcc("auxC"):
      case Fourcc("a1lx"):
      case Fourcc("pasp"):
      case Fourcc("clli"):
      case Fourcc("mdcv"): break;
      default:
        // An unknown property not marked essential is ignored; one marked essential refuses the
        // picture.
        if (a.essential)
          FailAvif("the picture needs the property '" + FourccText(box.type) + "', which is not supported");
        break;
    }
  }
  return p;
}

// Unlike PropertiesOf, out-of-range indices are skipped here instead of failing, and the first
// associated 'auxC' wins.
std::string AuxTypeOf(const Meta& meta, uint32_t item) {
  const auto found = meta.associations.find(item);
  if (found == meta.associations.end()) return "";
  for (const Association& a : found->second)
    if (a.index > 0 && a.index <= meta.properties.size() && meta.properties[a.index - 1].type == Fourcc("auxC"))
      return ReadAuxType(meta.properties[a.index - 1]);
  return "";
}

// Only the first 'dimg' reference from the grid counts. The pointer is into meta.references and
// stays valid only while meta is alive and unchanged.
const Reference* TilesOf(const Meta& meta, uint32_t grid) {
  for (const Reference& r : meta.references)
    if (r.type == Fourcc("dimg") && r.from == grid) return &r;
  return nullptr;
}
