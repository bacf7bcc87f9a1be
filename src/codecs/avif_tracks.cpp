/*
 * Finds the picture an 'avis' sequence shows: the first sample of its colour track, and of that
 * track's alpha. ReadTrack reduces each 'trak' to a Track: its id, its 'auxl' and 'prem'
 * references, its handler, the first sample description, the sample count, the first sample's size
 * and the first chunk's offset. ReadSequence picks the colour and alpha tracks among these.
 * FirstSample turns each into an Av1Image over the first sample's bytes after checking they lie in
 * the file. Only the first sample is located, so the sample table must start it at the first
 * chunk's offset.
 */
#include "codecs/avif_tracks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/picture_decoder.h"

namespace {

constexpr char kFormat[] = "AVIF";

struct Track {
  uint32_t id = 0;
  uint32_t handler = 0;
  std::vector<uint32_t> aux_for, premultiplied_with;  // track references 'auxl', 'prem'
  // entry_type stays 0 until a description with an entry is read, and ReadSampleTable relies on
  // that to read only one 'stsd'.
  uint32_t entry_type = 0;                            // of the first sample description
  int width = 0, height = 0;
  bool has_config = false;
  Av1Config config;
  bool has_nclx = false;
  Nclx nclx;
  std::string aux_type;
  // first_chunk is the file offset of the first chunk and means something only when has_chunk is
  // set.
  uint64_t samples = 0, first_size = 0;
  bool has_chunk = false;
  uint64_t first_chunk = 0;
};

// The callback returns false after the first entry, whatever its type. That type is recorded even
// when it is not 'av01', so FirstSample can name it when it refuses the sequence.
void ReadSampleEntry(const Box& stsd, Track& track) {
  BoxFields f(stsd);
  f.FullBoxVersion();
  f.U32();  // entry count: the first is the one the first sample uses
  ForEachBox(f.Rest().payload, f.Rest().size, false, [&](const Box& entry) {
    track.entry_type = entry.type;
    if (entry.type != Fourcc("av01")) return false;
    BoxFields e(entry);
    // 8 bytes of generic sample entry (6 reserved, 2 of data reference index) and 16 of
    // pre-defined and reserved visual fields: 8 + 16 = 24.
    e.Skip(24);  // reserved, data reference, pre-defined
    track.width = e.U16();
    track.height = e.U16();
    // Resolutions 4 + 4, reserved 4, frame count 2, compressor name 32, depth 2, pre-defined 2: 50
    // bytes, leaving the child boxes.
    e.Skip(50);  // resolution, frame count, compressor name, depth
    ForEachBox(e.Rest().payload, e.Rest().size, false, [&](const Box& child) {
      // The first 'av1C' and the first 'colr' that ReadNclx accepts are kept; a later 'auxi'
      // overwrites an earlier one.
      if (child.type == Fourcc("av1C") && !track.has_config) {
        track.config = ReadAv1Config(child);
        track.has_config = true;
      } else if (child.type == Fourcc("colr") && !track.has_nclx) {
        track.has_nclx = ReadNclx(child, track.nclx);
      } else if (child.type == Fourcc("auxi")) {
        track.aux_type = ReadAuxType(child);
      }
      return true;
    });
    return false;
  });
}

void ReadSampleTable(const Box& stbl, Track& track) {
  ForEachBox(stbl.payload, stbl.size, false, [&](const Box& box) {
    BoxFields f(box);
    switch (box.type) {
      case Fourcc("stsd"):
        if (!track.entry_type) ReadSampleEntry(box, track);
        break;
      case Fourcc("stsz"): {
        f.FullBoxVersion();
        const uint32_t common = f.U32();
        track.samples = f.U32();
        // A nonzero common size is every sample's size. When it is 0, per-sample sizes follow,
        // read only if there is a sample. Example: common 0, 3 samples, sizes 120, 80, 90 gives
        // first_size 120.
        track.first_size = common || track.samples == 0 ? common : f.U32();
        break;
      }
      case Fourcc("stco"):
      case Fourcc("co64"):
        f.FullBoxVersion();
        // An empty chunk table leaves has_chunk false, which FirstSample reports as a sequence
        // without frames.
        if (f.U32() == 0) break;
        track.has_chunk = true;
        track.first_chunk = box.type == Fourcc("stco") ? f.U32() : f.U64();
        break;
      case Fourcc("stsc"):
        f.FullBoxVersion();
        // The first sample lies at the start of the first chunk, if that
        // chunk holds samples.
        if (f.U32() == 0 || f.U32() != 1 || f.U32() == 0) FailAvif("damaged sample table");
        break;
      default: break;
    }
    return true;
  });
}

Track ReadTrack(const Box& trak) {
  Track track;
  ForEachBox(trak.payload, trak.size, false, [&](const Box& box) {
    BoxFields f(box);
    if (box.type == Fourcc("tkhd")) {
      // Version 1 stores both times in 64 bits, version 0 in 32, so 16 or 8 bytes precede the
      // track id.
      f.Skip(f.FullBoxVersion() == 1 ? 16 : 8);  // creation and modification times
      track.id = f.U32();
    } else if (box.type == Fourcc("tref")) {
      ForEachBox(box.payload, box.size, false, [&](const Box& reference) {
        // Only 'auxl' and 'prem' are kept; for other types list is null and their ids are left
        // unread.
        std::vector<uint32_t>* list = reference.type == Fourcc("auxl")   ? &track.aux_for
                                      : reference.type == Fourcc("prem") ? &track.premultiplied_with
                                                                         : nullptr;
        BoxFields r(reference);
        while (list && r.Remaining() >= 4) list->push_back(r.U32());
        return true;
      });
    } else if (box.type == Fourcc("mdia")) {
      ForEachBox(box.payload, box.size, false, [&](const Box& part) {
        BoxFields p(part);
        if (part.type == Fourcc("hdlr")) {
          p.FullBoxVersion();
          p.U32();
          track.handler = p.U32();
        } else if (part.type == Fourcc("minf")) {
          ForEachBox(part.payload, part.size, false, [&](const Box& stbl) {
            if (stbl.type == Fourcc("stbl")) ReadSampleTable(stbl, track);
            return true;
          });
        }
        return true;
      });
    }
    return true;
  });
  return track;
}

// The first sample of an AV1 track as an image.
Av1Image FirstSample(const uint8_t* data, size_t size, const Track& track) {
  if (track.entry_type != Fourcc("av01"))
    FailAvif("a sequence coded as '" + FourccText(track.entry_type) + "' is not supported");
  if (!track.has_config) FailAvif("an AV1 track has no codec configuration ('av1C')");
  if (track.samples == 0 || !track.has_chunk) FailAvif("the image sequence has no frames");
  const ImageClaim frame(kFormat, track.width, track.height);
  // first_chunk is compared with size first, so size - first_chunk cannot wrap. Example: in a
  // 1000-byte file with the chunk at 990, a first sample of 20 bytes fails since 20 > 10. An empty
  // sample fails too.
  if (track.first_chunk > size || track.first_size > size - track.first_chunk || track.first_size == 0)
    FailAvif("a frame's data lies past the end of the file");
  Av1Image image;
  // The cast cannot truncate, as the check above bounds first_size by size.
  image.pieces.push_back({data + track.first_chunk, size_t(track.first_size)});
  image.bytes = track.first_size;
  image.width = track.width;
  image.height = track.height;
  // Depth, monochrome and subsampling come from the track's 'av1C'; the operating point stays 0.
  image.depth = track.config.depth;
  image.monochrome = track.config.monochrome;
  image.subsampling_x = track.config.subsampling_x;
  image.subsampling_y = track.config.subsampling_y;
  return image;
}

}  // namespace

bool ReadSequence(const uint8_t* data, size_t size, const Box& moov, AvifPicture& picture) {
  std::vector<Track> tracks;
  ForEachBox(moov.payload, moov.size, false, [&](const Box& box) {
    if (box.type != Fourcc("trak")) return true;
    // The check comes before each track is read, so the (kMaxItems + 1)th 'trak' fails.
    if (tracks.size() >= kMaxItems) FailAvif("too many tracks");
    tracks.push_back(ReadTrack(box));
    return true;
  });
  // A colour track is a picture or video track with no 'auxl' reference; the first such track in
  // file order is chosen.
  const auto is_colour = [](const Track& t) {
    return (t.handler == Fourcc("pict") || t.handler == Fourcc("vide")) && t.aux_for.empty();
  };
  const auto colour = std::find_if(tracks.begin(), tracks.end(), is_colour);
  // Without a colour track the result is false and picture is left untouched.
  if (colour == tracks.end()) return false;
  picture.colour.tiles.push_back(FirstSample(data, size, *colour));
  picture.colour.width = colour->width;
  picture.colour.height = colour->height;
  picture.has_nclx = colour->has_nclx;
  picture.nclx = colour->nclx;
  // An alpha track names the colour track's id in its 'auxl' references and declares either no
  // auxiliary type or an alpha one; the first such track wins.
  const auto is_alpha = [&](const Track& t) {
    return std::find(t.aux_for.begin(), t.aux_for.end(), colour->id) != t.aux_for.end() &&
           (t.aux_type.empty() || IsAlphaUrn(t.aux_type));
  };
  const auto alpha = std::find_if(tracks.begin(), tracks.end(), is_alpha);
  if (alpha == tracks.end()) return true;
  picture.alpha.tiles.push_back(FirstSample(data, size, *alpha));
  picture.alpha.width = alpha->width;
  picture.alpha.height = alpha->height;
  if (alpha->width != colour->width || alpha->height != colour->height)
    FailAvif("the alpha image is not the size of the picture");
  const auto names = [](const std::vector<uint32_t>& list, uint32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  // Premultiplication holds when either track names the other in 'prem'.
  picture.premultiplied = names(colour->premultiplied_with, alpha->id) || names(alpha->premultiplied_with, colour->id);
  return true;
}
