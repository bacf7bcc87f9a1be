#include <windows.h>
// shlobj.h needs the types windows.h declares.
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "x_display.h"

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

// A folder of its own below /tmp that the program cannot write to, made so
// from the Linux side (Wine runs as root here, where permissions alone would
// not stop it), and writable again when the object goes.
class ReadOnlyFolder {
 public:
  ReadOnlyFolder() : unix_(Format("/tmp/tessellite-read-only-%lu", GetCurrentProcessId())), windows_("Z:" + unix_) {
    for (char& c : windows_)
      if (c == '/') c = '\\';
    CreateDirectoryA(windows_.c_str(), nullptr);
    RunOnDisplay("chmod a-w " + unix_ + " && chattr +i " + unix_ + " 2>/dev/null");
    const std::string probe = windows_ + "\\probe";
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    refuses_ = file == INVALID_HANDLE_VALUE;
    if (!refuses_) {
      CloseHandle(file);
      DeleteFileA(probe.c_str());
    }
  }
  ~ReadOnlyFolder() { RunOnDisplay("chattr -i " + unix_ + " 2>/dev/null; chmod u+w " + unix_ + "; rm -rf " + unix_); }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  const std::string& Path() const { return windows_; }
  bool Refuses() const { return refuses_; }

 private:
  std::string unix_, windows_;
  bool refuses_;
};

// Where a window whose own folder refuses writing keeps its settings.
std::string AppDataFile(const std::string& settings_file) {
  char folder[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return std::string(folder) + "\\Tessellite\\" + settings_file.substr(settings_file.rfind('\\') + 1);
}

// The files a write of this process makes beside the settings file on its way.
int SideFilesIn(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(Format("%s\\~tsl%lx-*.tmp", folder.c_str(), GetCurrentProcessId()).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 1;
  while (FindNextFileA(search, &found)) ++count;
  FindClose(search);
  return count;
}

std::string FolderOf(const std::string& file) { return file.substr(0, file.rfind('\\')); }

// A settings file of this test process in the folder.
std::string PlaceIn(const std::string& folder) {
  return Format("%s\\tessellite-test-%lu.dat", folder.c_str(), GetCurrentProcessId());
}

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
  // Centred where the user sees it (the window manager framing it under load
  // once left Wine with 0, 0 for a window shown in its place).
  const int left = (GetSystemMetrics(SM_CXSCREEN) - 337) / 2, top = (GetSystemMetrics(SM_CYSCREEN) - 266) / 2;
  EXPECT_TRUE((b.Left == left && b.Top == top) || XWindowShowsAt(form->Handle(), left, top, 337, 266))
      << b.Left << ", " << b.Top;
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
  EXPECT_EQ(SideFilesIn(FolderOf(settings_file)), 0);  // nothing left over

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

TEST_F(SettingsTest, EachReplayedIndexSwitchesOnItsOwnOptionAndNoOther) {
  // What each kept option sets up, read from the part of the program it drives.
  const struct {
    int index;
    std::function<bool(TForm1&)> on;
  } options[] = {
      {10, [](TForm1& f) { return f.Blurbackground1->Checked; }},
      {11, [](TForm1& f) { return f.Blurforeground1->Checked; }},
      {12, [](TForm1& f) { return f.Image1.Proportional(); }},
      {13, [](TForm1& f) { return f.Image1.Stretch(); }},
      {14, [](TForm1& f) { return f.Image1.Center(); }},
      {19, [](TForm1& f) { return f.Timer1.Enabled(); }},
      {20, [](TForm1& f) { return f.ClipNote1->Active; }},
  };
  // The two views that change the display size refresh the caption: an empty
  // picture shows at no size proportionally, over the whole client stretched.
  auto caption = [this](int index) -> std::string {
    if (index == 12) return "0 x 0";
    if (index == 13) return Format("%d x %d", form->ClientWidth(), form->ClientHeight());
    return "TSLT";
  };
  for (const auto& replayed : options) {
    SCOPED_TRACE(replayed.index);
    WriteFileBytes(settings_file, Bytes(std::string("\xFF\xFF\xFF\x00", 4) + std::to_string(replayed.index) + "\r\n"));
    Restart();
    EXPECT_EQ(Ticked(), std::vector<int>{replayed.index});
    for (const auto& option : options) EXPECT_EQ(option.on(*form), option.index == replayed.index) << option.index;
    EXPECT_EQ(form->Caption(), caption(replayed.index));
    EXPECT_TRUE(boxes.empty());
    if (form->Timer1.Enabled()) form->Grabtimer1->Click();  // the application's icon back to the program's
  }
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

TEST_F(SettingsTest, AProgramFolderThatRefusesWritingKeepsTheSettingsInApplicationData) {
  const ReadOnlyFolder read_only;
  if (!read_only.Refuses()) GTEST_SKIP() << "no folder here refuses writing";
  settings_file = PlaceIn(read_only.Path());
  const std::string elsewhere = AppDataFile(settings_file);
  DeleteFileA(elsewhere.c_str());
  Restart();
  form->SetColor(RGBColor(10, 20, 30));
  form->Stretch1->Click();
  SetImage(3, 3);
  form->PushUndo();
  ASSERT_TRUE(CloseWindow());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_EQ(ReadFileBytes(elsewhere), Bytes(std::string("\x0A\x14\x1E\x00", 4) + "13\r\n" + '\0'));
  EXPECT_TRUE(OnlyHidden(elsewhere));
  EXPECT_EQ(SideFilesIn(FolderOf(elsewhere)), 0);

  // The next start finds no file beside the program and reads them from there.
  Restart();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->Color(), RGBColor(10, 20, 30));
  EXPECT_EQ(Ticked(), std::vector<int>{13});
  SetFileAttributesA(elsewhere.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(elsewhere.c_str());
}

// Sets a file's last-write time to a day of January 2025.
void SetLastWrite(const std::string& file_name, int day) {
  SYSTEMTIME date{};
  date.wYear = 2025, date.wMonth = 1, date.wDay = static_cast<WORD>(day), date.wHour = 12;
  FILETIME time;
  SystemTimeToFileTime(&date, &time);
  HANDLE file = CreateFileA(file_name.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << file_name;
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

TEST_F(SettingsTest, OfAFileBesideTheProgramAndOneInApplicationDataTheNewerDecides) {
  // A close whose folder refused writing leaves an older file beside the
  // program; equal times keep the one beside it.
  const std::string elsewhere = AppDataFile(settings_file);
  CreateDirectoryA(FolderOf(elsewhere).c_str(), nullptr);
  const struct {
    int beside_day, elsewhere_day;
    TColor color;
    std::vector<int> ticked;
  } cases[] = {{2, 1, clWhite, {13}}, {1, 2, RGBColor(0, 128, 0), {14}}, {3, 3, clWhite, {13}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "beside " << c.beside_day << ", elsewhere " << c.elsewhere_day);
    WriteFileBytes(elsewhere, Bytes(std::string("\x00\x80\x00\x00", 4) + "14\r\n" + '\0'));
    WriteFileBytes(settings_file, Bytes(std::string("\xFF\xFF\xFF\x00", 4) + "13\r\n" + '\0'));
    SetLastWrite(elsewhere, c.elsewhere_day);
    SetLastWrite(settings_file, c.beside_day);
    Restart();
    EXPECT_EQ(form->Color(), c.color);
    EXPECT_EQ(Ticked(), c.ticked);
  }
  // A folder by the file's name beside the program does not count.
  DeleteSettingsFile();
  ASSERT_TRUE(CreateDirectoryA(settings_file.c_str(), nullptr));
  Restart();
  EXPECT_EQ(form->Color(), RGBColor(0, 128, 0));
  EXPECT_EQ(Ticked(), std::vector<int>{14});
  RemoveDirectoryA(settings_file.c_str());
  DeleteFileA(elsewhere.c_str());
}

TEST_F(SettingsTest, ACloseThatCanWriteNeitherPlaceKeepsTheWindowOpen) {
  // A missing folder is no folder that refuses writing: nothing goes elsewhere.
  // A read-only folder whose settings cannot go to application data either
  // (a folder stands where the file would). A disk that fails as the file is
  // written: the hidden, read-only old file stays as it was.
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const ReadOnlyFolder read_only;
  struct Case {
    std::string place;
    bool blocked_elsewhere, failing_disk;
  };
  std::vector<Case> cases{{PlaceIn(std::string(temp) + "no-such-folder"), false, false},
                          {TestSettingsFile(), false, true}};
  if (read_only.Refuses()) cases.push_back({PlaceIn(read_only.Path()), true, false});
  const std::vector<uint8_t> old_bytes = Bytes(std::string("\xFF\xFF\xFF\x00", 4) + "13\r\n" + '\0');
  constexpr DWORD kOldAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    settings_file = c.place;
    const std::string elsewhere = AppDataFile(c.place);
    DeleteFileA(elsewhere.c_str());
    CreateDirectoryA(FolderOf(elsewhere).c_str(), nullptr);
    if (c.blocked_elsewhere) {
      ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
    }
    if (c.failing_disk) {
      WriteFileBytes(c.place, old_bytes);
      SetFileAttributesA(c.place.c_str(), kOldAttributes);
    }
    Restart();
    SetImage(3, 3);
    form->PushUndo();
    boxes.clear();
    if (c.failing_disk) SetReplaceStepHook([](ReplaceStep step) { return step == ReplaceStep::kWrite; });
    EXPECT_FALSE(CloseWindow());
    SetReplaceStepHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind((c.failing_disk ? "Write error in \"" : "Cannot create file \"") + c.place + "\". ", 0),
              0u)
        << boxes[0];
    EXPECT_EQ(form->backlist.Count(), 1);
    EXPECT_TRUE(form->Handle());
    EXPECT_EQ(Attributes(elsewhere), c.blocked_elsewhere ? DWORD(FILE_ATTRIBUTE_DIRECTORY) : INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(SideFilesIn(FolderOf(elsewhere)), 0);
    EXPECT_EQ(SideFilesIn(FolderOf(c.place)), 0);
    if (c.failing_disk) {
      EXPECT_EQ(FileBytes(), old_bytes);
      EXPECT_EQ(Attributes(c.place) & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), kOldAttributes);
      DeleteSettingsFile();
    }
    RemoveDirectoryA(elsewhere.c_str());
  }
}

TEST_F(SettingsTest, AHiddenReadOnlyOldFileIsReplacedAndEndsOnlyHidden) {
  WriteFileBytes(settings_file, Bytes(std::string("\xFF\xFF\xFF\x00", 4) + "13\r\n" + '\0'));
  SetFileAttributesA(settings_file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  Restart();
  EXPECT_EQ(Ticked(), std::vector<int>{13});
  form->Centreimage1->Click();
  ASSERT_TRUE(CloseWindow());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(FileBytes(), Bytes(std::string("\xFF\xFF\xFF\x00", 4) + "13\r\n14\r\n" + '\0'));
  EXPECT_TRUE(OnlyHidden(settings_file));
  EXPECT_EQ(SideFilesIn(FolderOf(settings_file)), 0);
}

}  // namespace
