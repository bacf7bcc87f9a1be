/*
 * Checks text helpers: the full stop ErrorBoxText adds, ExtractFileExt with LowerCase, and
 * ShortCutToText's wording for shortcut values.
 */
#include <gtest/gtest.h>

#include "platform/shortcut.h"
#include "platform/sysutils.h"

// A full stop is added only when the last character sorts above '.'. So 'e' and '/' get one, while
// ')', '-' and '.' itself do not. Empty text stays empty.
TEST(ErrorBoxText, AppendsAFullStopAfterCharactersAboveTheDot) {
  EXPECT_EQ(ErrorBoxText("'abc' is not a valid integer value"), "'abc' is not a valid integer value.");
  EXPECT_EQ(ErrorBoxText("List index out of bounds (27)"), "List index out of bounds (27)");
  EXPECT_EQ(ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(ErrorBoxText("Wait-"), "Wait-");
  EXPECT_EQ(ErrorBoxText("100%/"), "100%/.");
  EXPECT_EQ(ErrorBoxText(""), "");
}

// A dot in a folder name is ignored, and "name." gives just ".".
TEST(ExtractFileExt, TakesTheTextFromTheLastDotOfTheName) {
  EXPECT_EQ(ExtractFileExt("C:\\pics\\photo.PNG"), ".PNG");
  EXPECT_EQ(ExtractFileExt("C:\\pics.d\\photo"), "");
  EXPECT_EQ(ExtractFileExt("a.tar.gz"), ".gz");
  EXPECT_EQ(ExtractFileExt("name."), ".");
  EXPECT_EQ(ExtractFileExt("C:file"), "");
  EXPECT_EQ(LowerCase("PhOtO.PNG"), "photo.png");
}

TEST(ShortCutToText, UsesTheMenuWording) {
  const struct {
    TShortCut shortcut;
    const char* text;
  } cases[] = {{16466, "Ctrl+R"}, {16423, "Ctrl+Right"}, {16421, "Ctrl+Left"},  {16430, "Ctrl+Del"},
               {16451, "Ctrl+C"}, {16470, "Ctrl+V"},     {16471, "Ctrl+W"},     {16455, "Ctrl+G"},
               {16474, "Ctrl+Z"}, {16456, "Ctrl+H"},     {16397, "Ctrl+Enter"}, {27, "Esc"},
               {16467, "Ctrl+S"}, {scNone, ""}};
  // Each value is streamed on failure, so the shortcut that went wrong is named. scNone gives
  // empty text.
  for (const auto& c : cases) EXPECT_EQ(ShortCutToText(c.shortcut), c.text) << c.shortcut;
}
