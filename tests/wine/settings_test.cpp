#include <string>
#include <vector>

#include "form_fixture.h"
#include "platform/files.h"

namespace {

class SettingsTest : public FormTest {
 protected:
  // Ends this run of the window without closing it and starts the next one.
  void Restart() {
    Application.SetMainForm(nullptr);
    form.reset();
    form = std::make_unique<TForm1>(settings_file);
    Application.SetMainForm(form.get());
  }
  // Closes the window as EXIT does; true when the application was told to end.
  bool CloseWindow() {
    form->EXIT2->Click();
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
  }
  std::vector<int> Ticked() const {
    std::vector<int> ticked;
    for (int i = 0; i < form->PopupMenu1.Count(); ++i)
      if (form->PopupMenu1.Items(i).Checked) ticked.push_back(i);
    return ticked;
  }
  std::vector<uint8_t> FileBytes() const { return ReadFileBytes(settings_file); }
  DWORD Attributes(const std::string& name) const { return GetFileAttributesA(name.c_str()); }
  // Hidden and nothing else (Wine reports every plain file as archive too).
  bool OnlyHidden(const std::string& name) const {
    return (Attributes(name) & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) == FILE_ATTRIBUTE_HIDDEN;
  }
};

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST_F(SettingsTest, WithoutAFileTheWindowStartsWhiteOpaqueCentredAndWithEveryOptionOff) {
  EXPECT_EQ(Attributes(settings_file), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->Color(), clWhite);
  EXPECT_EQ(form->AlphaBlendValue(), 255);
  EXPECT_TRUE(form->TitleBarShown);
  EXPECT_TRUE(Ticked().empty());
  EXPECT_FALSE(form->Image1.Proportional() || form->Image1.Stretch() || form->Image1.Center());
  EXPECT_TRUE(form->ImageEmpty());
  form->Show();
  Pump();
  const TRect b = form->BoundsRect();
  EXPECT_EQ(b.Width(), 337);
  EXPECT_EQ(b.Height(), 266);
  EXPECT_EQ(b.Left, (GetSystemMetrics(SM_CXSCREEN) - 337) / 2);
  EXPECT_EQ(b.Top, (GetSystemMetrics(SM_CYSCREEN) - 266) / 2);
  EXPECT_EQ(form->Caption(), "TSLT");
}

TEST_F(SettingsTest, ColourAndTickedOptionsSurviveARestart) {
  form->SetColor(RGBColor(10, 20, 30));
  for (TMenuItem* item :
       {form->Proportionalview1, form->Stretch1, form->Centreimage1, form->Grabtimer1, form->Watchclipboard1})
    item->Click();
  form->HideShowtitlebar1->Click();  // not an option that is kept
  ASSERT_TRUE(CloseWindow());
  const std::vector<uint8_t> expected =
      Bytes(std::string("\x0A\x14\x1E\x00", 4) + "12\r\n13\r\n14\r\n19\r\n20\r\n" + '\0');
  EXPECT_EQ(FileBytes(), expected);
  EXPECT_TRUE(OnlyHidden(settings_file));
  EXPECT_EQ(Attributes(settings_file + ".tmp"), INVALID_FILE_ATTRIBUTES);  // nothing left over

  Restart();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->Color(), RGBColor(10, 20, 30));
  EXPECT_EQ(Ticked(), (std::vector<int>{12, 13, 14, 19, 20}));
  EXPECT_TRUE(form->Image1.Proportional());
  EXPECT_TRUE(form->Image1.Stretch());
  EXPECT_TRUE(form->Image1.Center());
  EXPECT_TRUE(form->TitleBarShown);
  EXPECT_EQ(form->AlphaBlendValue(), 255);

  // The hidden file is written again on every close.
  form->Stretch1->Click();
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(FileBytes(), Bytes(std::string("\x0A\x14\x1E\x00", 4) + "12\r\n14\r\n19\r\n20\r\n" + '\0'));
  EXPECT_TRUE(OnlyHidden(settings_file));

  // Deleting it brings the defaults back.
  DeleteSettingsFile();
  Restart();
  EXPECT_EQ(form->Color(), clWhite);
  EXPECT_TRUE(Ticked().empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsTest, AFileThatCannotBeReadOrParsedShowsOneBoxAndTheWindowStillStarts) {
  const std::string green("\x00\x80\x00\x00", 4);
  const struct {
    const char* what;
    std::string bytes;
    TColor color;
    std::vector<int> ticked;
    std::string box;
  } cases[] = {
      {"empty file", "", clBlack, {}, ""},
      {"nothing ticked", std::string("\xFF\xFF\xFF\x00\x00", 5), clWhite, {}, ""},
      {"text after the NUL", green + "13\r\n" + '\0' + "14\r\n", RGBColor(0, 128, 0), {13}, ""},
      {"listed twice", green + "12\r\n13\r\n12\r\n", RGBColor(0, 128, 0), {13}, ""},
      {"not a number", green + "12\r\nabc\r\n13\r\n", RGBColor(0, 128, 0), {12}, "'abc' is not a valid integer value."},
      {"no such item", green + "14\n27\n13\n", RGBColor(0, 128, 0), {14}, "List index out of bounds (27)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(settings_file, Bytes(c.bytes));
    boxes.clear();
    Restart();
    ASSERT_TRUE(form->Handle());
    EXPECT_TRUE(form->TitleBarShown);
    EXPECT_EQ(form->Color(), c.color);
    EXPECT_EQ(Ticked(), c.ticked);
    EXPECT_EQ(boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
  }

  // A file another program holds without sharing: the defaults stay.
  WriteFileBytes(settings_file, Bytes(green + "12\r\n"));
  HANDLE held = CreateFileA(settings_file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  boxes.clear();
  Restart();
  CloseHandle(held);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Cannot open file \"" + settings_file + "\". ", 0), 0u) << boxes[0];
  EXPECT_EQ(form->Color(), clWhite);
  EXPECT_TRUE(Ticked().empty());
}

TEST_F(SettingsTest, ACloseThatCannotWriteTheFileKeepsTheWindowOpen) {
  // A folder that does not exist, and a folder where the file should be.
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string folder_in_the_way = settings_file;
  ASSERT_TRUE(CreateDirectoryA(folder_in_the_way.c_str(), nullptr));
  const std::string places[] = {std::string(temp) + "no-such-folder\\tessellite.dat", folder_in_the_way};
  for (const std::string& place : places) {
    SCOPED_TRACE(place);
    Application.SetMainForm(nullptr);
    form.reset();
    form = std::make_unique<TForm1>(place);
    Application.SetMainForm(form.get());
    SetImage(3, 3);
    form->PushUndo();
    boxes.clear();
    EXPECT_FALSE(CloseWindow());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Cannot create file \"" + place + "\". ", 0), 0u) << boxes[0];
    EXPECT_EQ(form->backlist.Count(), 1);
    EXPECT_TRUE(form->Handle());
    EXPECT_EQ(Attributes(place + ".tmp"), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_TRUE(Attributes(folder_in_the_way) & FILE_ATTRIBUTE_DIRECTORY);
  RemoveDirectoryA(folder_in_the_way.c_str());
}

TEST_F(SettingsTest, AnInterruptedEarlierWriteLeavesTheOldFileAndIsCleanedUp) {
  // What a crash between writing and replacing leaves: the old file intact and
  // a hidden, read-only half-written file beside it.
  const std::string old_file = std::string("\xFF\xFF\xFF\x00", 4) + "13\r\n" + '\0';
  WriteFileBytes(settings_file, Bytes(old_file));
  SetFileAttributesA(settings_file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  const std::string leftover = settings_file + ".tmp";
  WriteFileBytes(leftover, Bytes("\x01\x02"));
  SetFileAttributesA(leftover.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);

  Restart();
  EXPECT_EQ(Ticked(), std::vector<int>{13});
  form->Centreimage1->Click();
  ASSERT_TRUE(CloseWindow());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(FileBytes(), Bytes(std::string("\xFF\xFF\xFF\x00", 4) + "13\r\n14\r\n" + '\0'));
  EXPECT_TRUE(OnlyHidden(settings_file));
  EXPECT_EQ(Attributes(leftover), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
