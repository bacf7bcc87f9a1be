// Saving from the menu through the real save dialog, worked by a timer from
// inside the dialog's own modal loop as a user would: read what it shows,
// type a name, pick a type, press Save or Cancel.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codecs/bmp.h"
#include "form_fixture.h"
#include "platform/files.h"
#include "support/scratch.h"
#include "x_display.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNameBox = 0x47C;   // cmb13: the file name combo box
constexpr int kNameEdit = 0x480;  // edt1: the file name edit of older layouts
constexpr int kTypeList = 0x470;  // cmb1: the file type list

struct DialogVisit {
  // What the user does.
  std::string type;  // typed into the name box; empty keeps what is there
  int filter = 0;    // type list entry to pick, from 1; 0 keeps it
  bool cancel = false;
  std::function<void()> meanwhile;  // runs while the dialog is open
  // What the dialog showed.
  bool shown = false;
  std::string name;
  int filter_shown = 0;
  std::vector<std::string> filters;  // the type list's entries
  std::string first_patterns;        // what the first entry lists
  RECT rect{};
  bool placed = false;  // centred as the design places it, where the user sees it
};

DialogVisit* g_visit = nullptr;
HWND g_owner = nullptr;
int g_ticks = 0;

HWND FindSaveDialog() {
  struct Search {
    HWND found = nullptr;
  } search;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        char name[32] = {};
        GetClassNameA(window, name, sizeof name);
        if (std::string(name) != "#32770" || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != g_owner)
          return TRUE;
        reinterpret_cast<Search*>(data)->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Whether the dialog lies where the design puts it, as the user sees it:
// centred across its monitor's work area with a third of the free height above.
bool PlacedAsDesigned(HWND dialog, const RECT& rect) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoA(MonitorFromWindow(g_owner, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  const int left = area.left + (area.right - area.left - w) / 2, top = area.top + (area.bottom - area.top - h) / 3;
  if (rect.left == left && rect.top == top) return true;
  return XWindowShowsAt(dialog, left, top, w, h);
}

HWND NameControl(HWND dialog) {
  HWND box = GetDlgItem(dialog, kNameBox);
  return box ? box : GetDlgItem(dialog, kNameEdit);
}

void CALLBACK DriveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  if (++g_ticks > 200) {  // ten seconds: give up rather than hang the run
    KillTimer(nullptr, timer);
    return;
  }
  HWND dialog = FindSaveDialog();
  if (!dialog || !g_visit) return;
  KillTimer(nullptr, timer);
  DialogVisit& visit = *g_visit;
  visit.shown = true;
  GetWindowRect(dialog, &visit.rect);
  visit.placed = PlacedAsDesigned(dialog, visit.rect);
  char text[1024] = {};
  GetWindowTextA(NameControl(dialog), text, sizeof text);
  visit.name = text;
  HWND types = GetDlgItem(dialog, kTypeList);
  visit.filter_shown = static_cast<int>(SendMessageA(types, CB_GETCURSEL, 0, 0)) + 1;
  const int count = static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    SendMessageA(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    visit.filters.push_back(text);
  }
  // The list keeps each entry's patterns as its item data, in wide text.
  const LRESULT patterns = SendMessageA(types, CB_GETITEMDATA, 0, 0);
  if (patterns && patterns != CB_ERR)
    for (const wchar_t* c = reinterpret_cast<const wchar_t*>(patterns); *c; ++c)
      visit.first_patterns += static_cast<char>(*c);
  if (visit.meanwhile) visit.meanwhile();
  if (visit.cancel) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    return;
  }
  if (visit.filter) {
    SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(visit.filter - 1), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kTypeList, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kTypeList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
  }
  if (!visit.type.empty()) SetWindowTextA(NameControl(dialog), visit.type.c_str());
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

class SaveTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    folder = ScratchFile("save-dialog-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }

  // Presses Ctrl+S and works the dialog as the visit says.
  void SaveFromMenu(DialogVisit& visit) {
    Visit(visit, [this] { PressKey('S', {VK_CONTROL}); });
  }

  // Opens a dialog by `open` and works it as the visit says.
  void Visit(DialogVisit& visit, const std::function<void()>& open) {
    g_visit = &visit;
    g_owner = form->Handle();
    g_ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveDialog);
    open();
    KillTimer(nullptr, timer);
    g_visit = nullptr;
  }

  // The width and height of the same dialog given no size of its own.
  SIZE NaturalSize() {
    TJvSaveDialog natural(form->SD1.DefaultExt, form->SD1.Filter);
    DialogVisit visit;
    visit.cancel = true;
    Visit(visit, [&] { natural.Execute(form->Handle()); });
    EXPECT_TRUE(visit.shown);
    return SIZE{visit.rect.right - visit.rect.left, visit.rect.bottom - visit.rect.top};
  }

  std::string Path(const std::string& name) const { return folder + "\\" + name; }

  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }

  std::string folder;
};

std::string Head(const std::string& path, size_t at, size_t size) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  if (bytes.size() < at + size) return "";
  return std::string(bytes.begin() + long(at), bytes.begin() + long(at + size));
}

}  // namespace

TEST_F(SaveTest, WithoutAnImageNoDialogOpens) {
  DialogVisit visit;
  visit.type = Path("never.png");
  SaveFromMenu(visit);
  EXPECT_FALSE(visit.shown);
  form->Save1->Click();  // the handler itself checks too
  EXPECT_TRUE(Listing().empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveTest, WritesEachFormatByTheTypedNameAndPlacesTheDialog) {
  SetImage(30, 20, RGBColor(200, 40, 10));
  struct Case {
    const char* name;
    std::string magic;
    size_t at;
  };
  const Case cases[] = {{"shot.JPG", "\xFF\xD8\xFF", 0}, {"shot.Bmp", "BM", 0},    {"shot.PNG", "\x89PNG", 0},
                        {"shot.GIF", "GIF8", 0},         {"shot.EMF", " EMF", 40}, {"shot.jpeg", "\xFF\xD8\xFF", 0}};
  // The set size or the natural one where larger (Wine's is 565 wide).
  const SIZE natural = NaturalSize();
  const LONG width = std::max<LONG>(563, natural.cx), height = std::max<LONG>(419, natural.cy);
  for (const Case& c : cases) {
    DialogVisit visit;
    visit.type = Path(c.name);
    SaveFromMenu(visit);
    ASSERT_TRUE(visit.shown) << c.name;
    EXPECT_EQ(Head(Path(c.name), c.at, c.magic.size()), c.magic) << c.name;

    // The five types, JPEG first with both of its extensions.
    EXPECT_EQ(visit.filters,
              (std::vector<std::string>{"JPEG Image (*.jpg)", "Windows Bitmap (*.bmp)", "PNGImage (*.png)",
                                        "GIFImage (*.gif)", "Enhanced Metafile (*.emf)"}));
    EXPECT_EQ(visit.first_patterns, "*.jpg;*.jpeg");
    // Sized and centred.
    EXPECT_EQ(visit.rect.right - visit.rect.left, width) << c.name;
    EXPECT_EQ(visit.rect.bottom - visit.rect.top, height) << c.name;
    EXPECT_TRUE(visit.placed) << c.name << " at " << visit.rect.left << ", " << visit.rect.top;
  }
  EXPECT_EQ(Listing().size(), std::size(cases));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveTest, TheDialogRemembersTheConfirmedNameAndTypeButNotACancelledOne) {
  SetImage(8, 8);
  DialogVisit first;
  first.filter = 3;  // "PNGImage (*.png)" only narrows the listing
  first.type = Path("first.bmp");
  SaveFromMenu(first);
  EXPECT_EQ(first.filter_shown, 1);  // JPEG is the first type offered
  EXPECT_EQ(first.name, "");
  EXPECT_EQ(Head(Path("first.bmp"), 0, 2), "BM");

  DialogVisit cancelled;
  cancelled.type = Path("cancelled.png");
  cancelled.filter = 4;
  cancelled.cancel = true;
  SaveFromMenu(cancelled);
  EXPECT_TRUE(cancelled.shown);
  EXPECT_EQ(cancelled.filter_shown, 3);
  EXPECT_NE(cancelled.name.find("first.bmp"), std::string::npos) << cancelled.name;

  // The remembered name, saved again as it stands, over the first file.
  fs::remove(Path("first.bmp"));
  DialogVisit again;
  SaveFromMenu(again);
  EXPECT_EQ(again.filter_shown, 3);
  EXPECT_NE(again.name.find("first.bmp"), std::string::npos) << again.name;
  EXPECT_EQ(Head(Path("first.bmp"), 0, 2), "BM");
  EXPECT_EQ(Listing(), std::vector<std::string>{"first.bmp"});
  EXPECT_EQ(form->SD1.FilterIndex, 3);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveTest, ANameWithoutExtensionBecomesAJpeg) {
  SetImage(5, 5);
  DialogVisit visit;
  visit.type = Path("plain");
  SaveFromMenu(visit);
  EXPECT_EQ(Head(Path("plain.jpg"), 0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(Listing(), std::vector<std::string>{"plain.jpg"});
}

TEST_F(SaveTest, TheImageIsTakenWhenTheDialogCloses) {
  SetImage(5, 5);
  DialogVisit visit;
  visit.type = Path("late.bmp");
  visit.meanwhile = [this] { SetImage(9, 4, clWhite); };  // as a timer tick or a paste would
  SaveFromMenu(visit);
  const std::vector<uint8_t> file = ReadFileBytes(Path("late.bmp"));
  const TBitmap saved = DecodeBmp(file.data(), file.size());
  EXPECT_EQ(saved.Width(), 9);
  EXPECT_EQ(saved.Height(), 4);
}

TEST_F(SaveTest, FailuresShowTheErrorAndLeaveWhatWasThere) {
  SetImage(6, 6);
  WriteFileBytes(Path("keep.tif"), {1, 2, 3});
  DialogVisit unknown;
  unknown.type = Path("keep.tif");
  SaveFromMenu(unknown);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("\".tif\""), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(".bmp, .jpg, .png, .gif or .emf"), std::string::npos) << boxes[0];
  EXPECT_EQ(ReadFileBytes(Path("keep.tif")), (std::vector<uint8_t>{1, 2, 3}));

  // A file another program holds open cannot be replaced: it stays as it was.
  WriteFileBytes(Path("busy.png"), {4, 5, 6});
  HANDLE busy = CreateFileA(Path("busy.png").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  DialogVisit in_use;
  in_use.type = Path("busy.png");
  SaveFromMenu(in_use);
  CloseHandle(busy);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("Cannot create file"), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[1].find("busy.png"), std::string::npos) << boxes[1];
  EXPECT_EQ(ReadFileBytes(Path("busy.png")), (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(Listing().size(), 2u);  // no temporary file left behind
  EXPECT_EQ(form->CurrentImage().Width(), 6);
}
