// Every readable fixture of the everyday formats, decoded and drawn over white
// as a loaded file is, against its reference rendering or, where it has none,
// ImageMagick's reading of the same file. Natively only.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "codecs/decoders.h"
#include "platform/files.h"
#include "platform/sysutils.h"
#include "support/manifest.h"
#include "support/over_white.h"

namespace {

struct Family {
  const char* name;
  const char* prefix;
  DecodeFunction decode;
  int tolerance;        // largest channel difference accepted
  const char* options;  // for ImageMagick's reading of every file of the format
  bool any_frame;       // compare with whichever frame ImageMagick reads best matches
};

// A reference other than the one found beside the file, or none.
struct Override {
  const char* path;
  const char* reference;  // below the fixtures; nullptr: not compared
  const char* options;    // for ImageMagick, after the file
  const char* reason;
};

const Override kOverrides[] = {
    {"bmp/image-rs/V3_A1_R5_G5_B5.bmp", "bmp/image-rs/V3_A1_R5_G5_B5.bmp.png", "-alpha off",
     "an alpha channel that is zero everywhere is taken as opaque"},
    {"bmp/image-rs/V3_A1_R5_G5_B5_Top_Down.bmp", "bmp/image-rs/V3_A1_R5_G5_B5_Top_Down.bmp.png", "-alpha off",
     "as above"},
    {"bmp/image-rs/V3_A4_R4_G4_B4.bmp", "bmp/image-rs/V3_A4_R4_G4_B4.bmp.png", "-alpha off", "as above"},
    {"bmp/pillow/rgb32bf-abgr.bmp", "bmp/pillow/rgb32bf-abgr.bmp", "-alpha off", "as above"},
    {"bmp/pillow/clipboard.dib", "bmp/pillow/clipboard.dib", "-alpha off",
     "ImageMagick takes the unused fourth byte for alpha"},
    {"jpeg/libjpeg-turbo/monkey12.jpg", nullptr, "", "12-bit JPEG is refused (tested with its message)"},
    {"jpeg/image-rs/progressive_cat.jpg", "jpeg/image-rs/progressive_cat.jpg", "",
     "image-rs rounds its own way; libjpeg's reading is the reference"},
    {"jpeg/image-rs/progressive_test.jpg", "jpeg/image-rs/progressive_test.jpg", "", "as above"},
    {"tiff/pillow/g4_orientation_6.tif", "tiff/pillow/g4_orientation_6.tif", "-auto-orient",
     "ImageMagick reads this page as stored; it is shown upright"},
    // Only the first image of a GIF is shown, as the platform's GIF class shows it.
    {"gif/pygif-suite/high-color.gif", "gif/pygif-suite/high-color.gif", "", "first image only"},
    {"gif/pygif-suite/images-combine.gif", "gif/pygif-suite/images-combine.gif", "", "first image only"},
    {"gif/pygif-suite/images-overlap.gif", "gif/pygif-suite/images-overlap.gif", "", "first image only"},
    {"gif/pygif-suite/dispose-restore-previous.gif", "gif/pygif-suite/dispose-restore-previous.gif", "",
     "first image only"},
    {"pnm/pillow/courB08.pbm", nullptr, "", "a PNG named .pbm; the extension chooses the reader"},
    // ImageMagick's own readings that are wrong.
    {"tiff/image-rs/hpredict.tiff", "tiff/image-rs/hpredict.tiff", "",
     "the reference keeps associated alpha multiplied in"},
    {"tiff/image-rs/hpredict_packbits.tiff", "tiff/image-rs/hpredict_packbits.tiff", "", "as above"},
    {"tiff/libtiff/testfax3_bug_513.tiff", nullptr, "",
     "libtiff finds its only strip damaged; the error is shown (tested apart)"},
    // Raw fax data has no header: its references are the same pages in other formats.
    {"fax/libtiff_miniswhite-1c-1b.fax", nullptr, "",
     "its lines are 1728 wide and show a diagonal, not the picture named as its equivalent (tested apart)"},
    {"fax/libtiffpic_g3test.fax", "fax/libtiffpic_g3test.ref.tif", "-crop 1728x1092+0+0",
     "the reference keeps the empty lines of the end-of-page codes"},
    {"fax/bmpsuite_pal1huff.fax", "fax/bmpsuite_pal1huff.ref.tif", "-flip",
     "ImageMagick turns the reference by its orientation; a raw page keeps its lines' order"},
    {"fax/go_bw-gopher_group3.fax", "fax/go_bw-gopher.ref.png", "", ""},
    {"fax/go_bw-gopher_group4.fax", "fax/go_bw-gopher.ref.png", "", ""},
    {"fax/go_bw-gopher-aligned_group4.fax", nullptr, "",
     "lines padded to whole bytes after their codes are no standard fax coding (refused, tested apart)"},
    {"fax/go_bw-gopher-inverted_group3.fax", "fax/go_bw-gopher.ref.png", "-negate", ""},
    {"fax/go_bw-gopher-inverted_group4.fax", "fax/go_bw-gopher.ref.png", "-negate", ""},
};

const Override* OverrideOf(const std::string& path) {
  for (const Override& o : kOverrides)
    if (path == o.path) return &o;
  return nullptr;
}

bool Exists(const std::string& relative) { return std::ifstream(Fixture(relative)).good(); }

struct Reference {
  std::string path;  // absolute, or "rgba:<path>" for raw pixels
  std::string options, options_before;
};

// The expected frame of a test of the pygif suite, from its .conf file.
bool PygifReference(const std::string& gif, Reference& ref) {
  std::ifstream conf(Fixture(gif.substr(0, gif.size() - 4) + ".conf"));
  if (!conf) return false;
  std::map<std::string, std::string> values;
  std::string line;
  bool in_frame0 = false;
  while (std::getline(conf, line)) {
    if (line.rfind("[", 0) == 0) in_frame0 = line == "[frame0]";
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 3);
    if (in_frame0 || !values.count(key)) values[in_frame0 ? "frame0." + key : key] = value;
  }
  const std::string folder = gif.substr(0, gif.rfind('/') + 1);
  if (values.count("frame0.pixels")) {
    ref.path = "rgba:" + Fixture(folder + values["frame0.pixels"]);
    ref.options_before = "-size " + values["width"] + "x" + values["height"] + " -depth 8";
    return true;
  }
  if (values.count("frame0.image")) {
    ref.path = Fixture(folder + values["frame0.image"]);
    return true;
  }
  return false;
}

// The renderings a fixture's description names, reference files beside it,
// else the file itself for ImageMagick to read.
std::vector<Reference> ReferencesOf(const ManifestEntry& e, const Family& family) {
  std::vector<Reference> refs;
  if (const Override* o = OverrideOf(e.path)) {
    if (o->reference) refs.push_back({Fixture(o->reference), o->options, ""});
    return refs;
  }
  if (family.any_frame) return {{Fixture(e.path), "", ""}};
  // The conformance codestreams are checked against their component files apart.
  if (e.path.rfind("jp2/conformance/p", 0) == 0) return refs;
  Reference pygif;
  if (e.path.find("/pygif-suite/") != std::string::npos && PygifReference(e.path, pygif)) return {pygif};
  const std::string suite = e.path.substr(0, e.path.find('/', e.path.find('/') + 1) + 1);
  const std::regex named("html/[A-Za-z0-9_-]+\\.(png|jpg)");
  for (std::sregex_iterator it(e.description.begin(), e.description.end(), named), end; it != end; ++it)
    refs.push_back({Fixture(suite + it->str()), "", ""});
  const std::string stem = e.path.substr(0, e.path.rfind('.'));
  for (const std::string& candidate : {e.path + ".png", stem + ".png"})
    if (refs.empty() && Exists(candidate)) refs.push_back({Fixture(candidate), "", ""});
  if (refs.empty()) refs.push_back({Fixture(e.path), "", ""});
  return refs;
}

class DecoderFixtures : public ::testing::TestWithParam<Family> {};

TEST_P(DecoderFixtures, ReadableFilesLookLikeTheirReferences) {
#ifdef _WIN32
  GTEST_SKIP() << "references are read with ImageMagick";
#endif
  const Family& family = GetParam();
  std::map<std::string, RgbPicture> cache;  // references shared by several files
  int compared = 0;
  for (const ManifestEntry& e : ManifestEntries(family.prefix)) {
    if (!e.Tagged("[valid]") && !e.Tagged("[questionable]")) continue;
    const std::vector<Reference> refs = ReferencesOf(e, family);
    if (refs.empty()) continue;  // an override says why
    SCOPED_TRACE(e.path);
    RgbPicture ours;
    try {
      const std::vector<uint8_t> bytes = ReadFileBytes(Fixture(e.path));
      ours = OverWhite(family.decode(bytes.data(), bytes.size(), Fixture(e.path)));
    } catch (const Exception& error) {
      ADD_FAILURE() << error.Message();
      continue;
    }
    int best = 256;
    std::string where;
    bool readable = false;
    for (const Reference& ref : refs) {
      const std::string options = ref.options + " " + family.options;
      for (int frame = 0; frame < (family.any_frame ? 16 : 1); ++frame) {
        const std::string key = ref.options_before + "|" + ref.path + "|" + options + "|" + std::to_string(frame);
        if (!cache.count(key)) cache[key] = MagickOverWhite(ref.path, frame, options, ref.options_before);
        const RgbPicture& expected = cache[key];
        if (expected.rgb.empty()) break;
        readable = true;
        std::string at;
        const int d = LargestDifference(ours, expected, &at);
        if (d < best) best = d, where = ref.path + ": " + at;
      }
    }
    if (!readable) continue;  // no other reader for it
    EXPECT_LE(best, family.tolerance) << where;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// Samples are shown as stored: ImageMagick is told that PNGs with a gAMA of
// 1.0 are sRGB, which keeps it from converting them.
const Family kFamilies[] = {
    {"Bmp", "bmp/", DecodeBitmapFile, 1, "", false},
    {"Png", "png/", DecodePng, 1, "-set colorspace sRGB", false},
    // Photos are shown upright, as their EXIF Orientation says.
    {"Jpeg", "jpeg/", DecodeJpeg, 1, "-auto-orient", false},
    {"Gif", "gif/", DecodeGif, 0, "-coalesce", false},
    // An icon shows one of its images; ImageMagick reads them all.
    {"Ico", "ico/", DecodeIco, 1, "", true},
    {"Tiff", "tiff/", DecodeTiff, 2, "", false},
    {"Fax", "fax/", DecodeTiff, 0, "", false},
    {"Jpeg2000", "jp2/", DecodeJpeg2000, 2, "", false},
    {"Pnm", "pnm/", DecodePnm, 1, "", false},
};

INSTANTIATE_TEST_SUITE_P(Formats, DecoderFixtures, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

}  // namespace
