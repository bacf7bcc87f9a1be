// The clipboard watcher and the Copy, Paste and "Watch clipboard" commands,
// against the real clipboard and viewer chain of the Wine session.
#include <shlobj.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "clipboard_files/win/clipboard.h"
#include "codecs/bmp.h"
#include "codecs/decoders.h"
#include "codecs/encoders.h"
#include "form_fixture.h"
#include "platform/files.h"
#include "platform/win/dib.h"
#include "support/decode.h"
#include "support/fixtures.h"
#include "support/png_bytes.h"

namespace {

// A clipboard viewer of the test's own: it counts the notices it receives and
// records the chain changes passed to it, and passes both on as it should.
class TestViewer {
 public:
  // Registers the window class once per process through a function-local static, yet checks the
  // result at every construction so each test that makes a viewer reports a failed registration. A
  // joining viewer takes the old head of the chain as its next viewer, since SetClipboardViewer
  // returns that head.
  explicit TestViewer(bool join) {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "TslTestViewer";
      return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    // A zero-size popup that is never shown; it serves as the viewer in the chain and as the
    // window the fixture opens the clipboard with.
    window = CreateWindowExA(0, "TslTestViewer", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr),
                             nullptr);
    // Set before joining the chain, so Proc can find the object for every clipboard message;
    // messages that come earlier find no object and go to DefWindowProcA.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (join) {
      next = SetClipboardViewer(window);
      joined = true;
    }
  }
  // Leaves the chain before the window goes, so the system can still tell the head which window to
  // splice out.
  ~TestViewer() {
    Leave();
    DestroyWindow(window);
  }
  TestViewer(const TestViewer&) = delete;
  TestViewer& operator=(const TestViewer&) = delete;

  // Safe to call twice: joined guards it, and the destructor calls it again. ChangeClipboardChain
  // makes the system send WM_CHANGECBCHAIN to the head, naming this window and its next viewer.
  void Leave() {
    if (joined) ChangeClipboardChain(window, next);
    joined = false;
  }

  // The window after this viewer in the chain, or null when it is last; Proc updates it as windows
  // leave.
  HWND window = nullptr;
  HWND next = nullptr;
  // Only a viewer made with join true ever calls ChangeClipboardChain.
  bool joined = false;
  // Counts WM_DRAWCLIPBOARD notices; ClipboardTest zeroes it after its set-up so only the test's
  // own clipboard changes count.
  int notices = 0;
  // Each WM_CHANGECBCHAIN that reached this viewer, as the leaving window (wParam) and the window
  // after it (lParam), recorded before it is applied or passed on.
  std::vector<std::pair<WPARAM, LPARAM>> chain_changes;

 private:
  // Keeps the chain rule: every notice is counted and passed to the next viewer, so windows
  // further down still hear of each change.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<TestViewer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message == WM_DRAWCLIPBOARD) {
      ++self->notices;
      if (self->next) SendMessageA(self->next, message, wparam, lparam);
      return 0;
    }
    // A chain change is recorded whether it is applied or passed on.
    if (self && message == WM_CHANGECBCHAIN) {
      self->chain_changes.emplace_back(wparam, lparam);
      // When the leaving window is this viewer's next, its successor is taken over and the message
      // stops here; otherwise it goes on down the chain, if there is a chain below.
      if (reinterpret_cast<HWND>(wparam) == self->next)
        self->next = reinterpret_cast<HWND>(lparam);
      else if (self->next)
        SendMessageA(self->next, message, wparam, lparam);
      return 0;
    }
    // Everything else, including messages that arrive before the object pointer is stored.
    return DefWindowProcA(window, message, wparam, lparam);
  }
};

// A bare window that counts the messages its own procedure sees, answers
// kProbeMessage with 1000 + wParam, and notes its window procedure when its
// last message arrives.
constexpr UINT kProbeMessage = WM_APP + 1;
// The window a test can give to a TClipNote of its own: with seen and proc_at_ncdestroy the tests
// see whether the watcher's hook still hands each message to the owner's procedure.
class ProbeForm : public TForm {
 public:
  ProbeForm() {
    // A 100 x 80 design; CreateWnd makes the window at construction, so Handle() is valid at once.
    Design design;
    design.Width = 100;
    design.Height = 80;
    CreateWnd(design);
  }
  std::map<UINT, int> seen;
  LONG_PTR proc_at_ncdestroy = 0;

 protected:
  // Counts every message, including those it then leaves to TForm by returning false
  // (WM_ERASEBKGND, for instance, gets TForm's answer of 1). Only kProbeMessage is answered here:
  // wParam 5 gives 1005.
  bool Dispatch(TMessage& message) override {
    ++seen[message.Msg];
    // Reads the window procedure at the last message, so a test can check the watcher had already
    // put the class procedure back.
    if (message.Msg == WM_NCDESTROY) proc_at_ncdestroy = GetWindowLongPtrA(Handle(), GWLP_WNDPROC);
    if (message.Msg != kProbeMessage) return false;
    message.Result = 1000 + static_cast<LRESULT>(message.WParam);
    return true;
  }
};

// A folder of the test's own for files named on the clipboard.
class ScratchFolder {
 public:
  // The process id in the name keeps concurrent test processes apart; a folder already there from
  // an earlier run is reused, as CreateDirectoryA's failure is not checked.
  ScratchFolder() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    path_ = Format("%stsl-clipboard-%lu", temp, GetCurrentProcessId());
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  // Deletes only the files made through File; RemoveDirectoryA does not remove a folder that still
  // holds anything else.
  ~ScratchFolder() {
    for (const std::string& file : files_) DeleteFileA(file.c_str());
    RemoveDirectoryA(path_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Writes the file and remembers it for the destructor.
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string file = path_ + "\\" + name;
    WriteFileBytes(file, bytes);
    files_.push_back(file);
    return file;
  }
  // A path in the folder that is never written, for tests of a file that cannot be opened.
  std::string Missing(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Colours that differ from pixel to pixel, in rows whose length needs padding.
TBitmap Pattern24(int width, int height) {
  // Each channel comes from a cast to uint8_t, so values wrap: at x = 40 blue is 280 mod 256 = 24,
  // and red 200 - x - y wraps below zero.
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 7);
      row[3 * x + 1] = static_cast<uint8_t>(y * 11);
      row[3 * x + 2] = static_cast<uint8_t>(200 - x - y);
    }
  }
  return bitmap;
}

// A palette image whose colours all differ and whose pixels use all of them.
TBitmap PatternPalette(TPixelFormat format, int width, int height) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(format);
  const int bits = BitsPerPixel(format);
  // Eight-bit images get 200 colours; 1- and 4-bit ones get 2 and 16. Entry i has blue i, so no
  // two entries are equal even where i * 3 wraps.
  const int colors = bits == 8 ? 200 : 1 << bits;
  TPalette palette;
  for (int i = 0; i < colors; ++i)
    palette.push_back(TRGBQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3), 0});
  bitmap.SetPalette(palette);
  bitmap.SetSize(width, height);
  // Pixels per byte: 8 at 1 bit, 2 at 4 bits, 1 at 8 bits.
  const int per_byte = 8 / bits;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    // The row is cleared first because pixels are ORed into their bytes.
    std::memset(row, 0, bitmap.RowBytes());
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel of a byte sits in its high bits: at 4 bits, x = 3 has shift (2 - 1 - 1)
      // * 4 = 0, the low nibble of byte 1; its index at y = 1 is (3 + 3) % 16 = 6.
      const int index = (x + 3 * y) % colors;
      const int shift = (per_byte - 1 - x % per_byte) * bits;
      row[x / per_byte] = static_cast<uint8_t>(row[x / per_byte] | (index << shift));
    }
  }
  return bitmap;
}

// Every pixel as blue, green, red, whatever the format.
std::vector<uint8_t> Colors(const TBitmap& bitmap) {
  // Rows are packed side by side with no padding, so two images of any formats compare equal
  // exactly when their colours do.
  std::vector<uint8_t> bytes(size_t(bitmap.Width()) * size_t(bitmap.Height()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) bitmap.ReadRowBGR(y, bytes.data() + size_t(y) * bitmap.Width() * 3);
  return bytes;
}

// Bits per pixel of the screen, planes included; device-dependent bitmaps on the clipboard are
// made at this depth.
int ScreenBits() {
  HDC screen = GetDC(nullptr);
  const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  return bits;
}

// What a device-dependent bitmap shows, read back independently as 24 bits.
TBitmap ReadBack(HBITMAP handle) {
  // GetObjectA supplies only the size; GetDIBits then converts the bitmap through the screen's
  // device context into the 24-bit header DibInfo builds for the result.
  BITMAP object{};
  GetObjectA(handle, sizeof object, &object);
  TBitmap result;
  result.SetPixelFormat(TPixelFormat::pf24bit);
  result.SetSize(object.bmWidth, object.bmHeight);
  DibInfo info(result);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, handle, 0, static_cast<UINT>(result.Height()), result.ScanLine(0), info.Get(), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return result;
}

TPalette Entries(HPALETTE palette) {
  // Called with a count of 0 and no buffer, GetPaletteEntries returns how many entries the palette
  // has.
  std::vector<PALETTEENTRY> entries(GetPaletteEntries(palette, 0, 0, nullptr));
  GetPaletteEntries(palette, 0, static_cast<UINT>(entries.size()), entries.data());
  TPalette result;
  // PALETTEENTRY holds red first and TRGBQuad blue first, so the fields are swapped to compare
  // with a TBitmap's palette.
  for (const PALETTEENTRY& e : entries) result.push_back(TRGBQuad{e.peBlue, e.peGreen, e.peRed, 0});
  return result;
}

HPALETTE MakePalette(const TPalette& colors) {
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
  // The version value GDI expects in a LOGPALETTE; the entries follow the header in the same
  // buffer.
  logical->palVersion = 0x300;
  logical->palNumEntries = static_cast<WORD>(colors.size());
  for (size_t i = 0; i < colors.size(); ++i)
    logical->palPalEntry[i] = PALETTEENTRY{colors[i].Red, colors[i].Green, colors[i].Blue, 0};
  return CreatePalette(logical);
}

// The bitmap as another program might place it: a DIB section of its format.
HBITMAP MakeDibSection(const TBitmap& bitmap) {
  DibInfo info(bitmap);
  void* bits = nullptr;
  // A null device context is enough for DIB_RGB_COLORS; the bits are filled after creation. Once
  // SetClipboardData accepts the handle, the clipboard owns it and the test must not delete it.
  HBITMAP section = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  std::memcpy(bits, bitmap.ScanLine(0), bitmap.RowBytes() * size_t(bitmap.Height()));
  return section;
}

// A file list as the shell's Copy leaves it: DROPFILES, then the names.
HGLOBAL MakeFileList(const std::vector<std::string>& names) {
  // One byte for the empty name that ends the list, and each name adds its length and its
  // terminator: {"C:\\a.bmp"} needs 1 + 9 = 10 bytes after the header.
  size_t chars = 1;
  for (const std::string& name : names) chars += name.size() + 1;
  // GMEM_ZEROINIT leaves the final terminator and the DROPFILES fields not set below at zero.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  // The names start right after the header, as ANSI strings since fWide is FALSE.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = FALSE;
  char* p = reinterpret_cast<char*>(drop + 1);
  for (const std::string& name : names) {
    std::memcpy(p, name.c_str(), name.size() + 1);
    p += name.size() + 1;
  }
  GlobalUnlock(memory);
  return memory;
}

HGLOBAL MakeBytes(const void* bytes, size_t size) {
  // Moveable global memory, as the clipboard takes it; the bytes are copied without any terminator
  // added.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(memory), bytes, size);
  GlobalUnlock(memory);
  return memory;
}

// The terminating null is included, as CF_TEXT requires.
HGLOBAL MakeText(const std::string& text) { return MakeBytes(text.c_str(), text.size() + 1); }

// A PNG file's bytes in the registered format "PNG", as browsers and chat
// programs offer a picture.
UINT PngFormat() { return RegisterClipboardFormatA("PNG"); }
// The clipboard owns the returned memory once it is placed.
HGLOBAL MakePng(const std::vector<uint8_t>& bytes) { return MakeBytes(bytes.data(), bytes.size()); }

// The main window joins the chain after the test's viewer, so the viewer
// comes after it and receives every notice through it.
class ClipboardTest : public FormTest {
 protected:
  // The order matters: the viewer must exist before Place, which opens the clipboard with its
  // window, and it joins before the form so the form becomes the head with the viewer as its next.
  // Place({}) empties whatever earlier tests left, and the notices that joining and emptying
  // produce are then forgotten.
  void SetUp() override {
    viewer = std::make_unique<TestViewer>(true);
    Place({});
    FormTest::SetUp();
    Pump();
    viewer->notices = 0;
  }

  // The form goes first, so its watcher leaves the chain while the viewer window still exists to
  // be named as its successor.
  void TearDown() override {
    FormTest::TearDown();
    viewer.reset();
  }

  // Replaces the clipboard's contents as another program would; the notices
  // go out when the clipboard closes.
  void Place(const std::vector<std::pair<UINT, HANDLE>>& formats) {
    // The clipboard is opened by the viewer's window, so the form meets it as another program's
    // change; a failure to open stops the test. EmptyClipboard frees the previous contents and
    // SetClipboardData takes ownership of each handle.
    ASSERT_TRUE(OpenClipboard(viewer->window));
    EmptyClipboard();
    for (const auto& f : formats) SetClipboardData(f.first, f.second);
    // Closing sends WM_DRAWCLIPBOARD down the chain, and the pump then lets the form finish
    // whatever the notice started before the test checks.
    CloseClipboard();
    Pump();
  }

  // Returns no bytes when the clipboard cannot be opened or holds no PNG.
  std::vector<uint8_t> ClipboardPng() {
    std::vector<uint8_t> bytes;
    if (!OpenClipboard(viewer->window)) return bytes;
    if (HANDLE data = GetClipboardData(PngFormat())) {
      const auto* start = static_cast<const uint8_t*>(GlobalLock(data));
      bytes.assign(start, start + GlobalSize(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return bytes;
  }

  std::string ClipboardText() {
    std::string text;
    // A string that cannot be confused with empty or missing text.
    if (!OpenClipboard(viewer->window)) return "(cannot open)";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
      text = static_cast<const char*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  }

  // Writes the current image directly, so no undo entry is made and the caption is not touched.
  void SetImage(const TBitmap& image) { form->CurrentImage().Assign(image); }

  std::unique_ptr<TestViewer> viewer;
};

// ---- the watcher ----

TEST_F(ClipboardTest, WatcherHooksTheWindowAndJoinsTheChainInactive) {
  // The watcher subclasses the form at once, so the window procedure differs from the class's, and
  // the form is already the head of the chain with the test's viewer next, though it does not yet
  // raise events.
  TClipNote& note = *form->ClipNote1;
  EXPECT_FALSE(note.Active);
  EXPECT_TRUE(note.Hooked());
  EXPECT_NE(GetWindowLongPtrA(form->Handle(), GWLP_WNDPROC), GetClassLongPtrA(form->Handle(), GCLP_WNDPROC));
  EXPECT_EQ(GetClipboardViewer(), form->Handle());
  EXPECT_EQ(note.NextViewer(), viewer->window);
  EXPECT_FALSE(form->Watchclipboard1->Checked);
}

// Each step places text once, so the viewer's count rises by one at every step whatever the state.
// Events rise only on steps where the watcher is active: the second and third steps give 1 and 2,
// and after the fourth step's click turns it off they stay at 2.
TEST_F(ClipboardTest, EveryNoticeReachesTheNextViewerWhileOnlyActiveRaisesTheEvent) {
  TClipNote& note = *form->ClipNote1;
  int events = 0;
  note.OnClipboardChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &note);
    ++events;
  };
  const struct {
    bool click_watch;  // toggle with "Watch clipboard" first
    bool active;
    int events;
  } steps[] = {{false, false, 0}, {true, true, 1}, {false, true, 2}, {true, false, 2}, {false, false, 2}};
  int notices = 0;
  // The watcher's state and the menu check follow each other through every click.
  for (const auto& step : steps) {
    if (step.click_watch) form->Watchclipboard1->Click();
    EXPECT_EQ(note.Active, step.active);
    EXPECT_EQ(form->Watchclipboard1->Checked, step.active);
    Place({{CF_TEXT, MakeText("change")}});
    EXPECT_EQ(viewer->notices, ++notices);
    EXPECT_EQ(events, step.events);
    EXPECT_EQ(GetClipboardViewer(), form->Handle());
    EXPECT_EQ(note.NextViewer(), viewer->window);
  }
  // Active with no handler: nothing to call, nothing fails.
  note.OnClipboardChange = nullptr;
  note.Active = true;
  Place({{CF_TEXT, MakeText("change")}});
  EXPECT_EQ(viewer->notices, ++notices);
  // No message box means an active watcher with no handler passes its notices without any error.
  EXPECT_TRUE(boxes.empty());
}

// The messages are sent straight to the form, as the system would send them when a window leaves
// the chain.
TEST_F(ClipboardTest, ChainChangesAreAppliedOrPassedOn) {
  TClipNote& note = *form->ClipNote1;
  TestViewer other(false);
  const HWND form_window = form->Handle();
  // Returns SendMessageA's result, which the checks ignore; only the watcher's next viewer and
  // what reaches the other viewers are checked.
  auto change = [&](HWND leaving, HWND after) {
    return SendMessageA(form_window, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(leaving),
                        reinterpret_cast<LPARAM>(after));
  };
  // Naming the next viewer: the window after it becomes the next viewer.
  change(viewer->window, other.window);
  // Applied changes stop at the form, so the test viewer never sees this one.
  EXPECT_EQ(note.NextViewer(), other.window);
  EXPECT_TRUE(viewer->chain_changes.empty());
  // Naming another window: passed on unchanged.
  const HWND a = reinterpret_cast<HWND>(0x1230), b = reinterpret_cast<HWND>(0x4560);
  change(a, b);
  // The unrelated change reached the new next viewer exactly once, with its values unchanged.
  ASSERT_EQ(other.chain_changes.size(), 1u);
  EXPECT_EQ(other.chain_changes[0], std::make_pair(reinterpret_cast<WPARAM>(a), reinterpret_cast<LPARAM>(b)));
  EXPECT_EQ(note.NextViewer(), other.window);
  // Without a next viewer it is dropped.
  change(other.window, nullptr);
  // The successor named was null, so the form is now last in its own view of the chain.
  EXPECT_EQ(note.NextViewer(), nullptr);
  change(a, b);
  // With no next viewer the change is neither applied nor passed on.
  EXPECT_EQ(other.chain_changes.size(), 1u);
  EXPECT_TRUE(viewer->chain_changes.empty());
  // A null leaving window matches the null next viewer, so the form takes the viewer back as its
  // next, restoring the order for the rest of the test.
  change(nullptr, viewer->window);
  EXPECT_EQ(note.NextViewer(), viewer->window);

  // A real leave: the system tells the head, which is the main window.
  const HWND after_viewer = viewer->next;
  // The system sends WM_CHANGECBCHAIN to the head, which is the form, naming the viewer and
  // whatever followed it.
  viewer->Leave();
  EXPECT_EQ(note.NextViewer(), after_viewer);
  Place({{CF_TEXT, MakeText("change")}});
  // Zero because the viewer is out of the chain; SetUp zeroed the count.
  EXPECT_EQ(viewer->notices, 0);
  EXPECT_EQ(GetClipboardViewer(), form_window);
}

// A second watcher joins at the head on the probe, so the form becomes its next viewer. Messages
// pass through the hook to the probe's own procedure and its answers come back unchanged.
TEST_F(ClipboardTest, TheOwnersProcedureSeesEveryMessageAndItsResultStands) {
  ProbeForm probe;
  TClipNote note(&probe);
  int events = 0;
  note.OnClipboardChange = [&](TObject*) { ++events; };
  note.Active = true;
  EXPECT_EQ(note.NextViewer(), form->Handle());
  EXPECT_EQ(SendMessageA(probe.Handle(), kProbeMessage, 5, 0), 1005);
  EXPECT_EQ(SendMessageA(probe.Handle(), WM_ERASEBKGND, 0, 0), 1);  // TForm's own answer
  EXPECT_EQ(probe.seen[kProbeMessage], 1);

  const int draws = probe.seen[WM_DRAWCLIPBOARD];
  Place({{CF_TEXT, MakeText("change")}});
  EXPECT_EQ(events, 1);
  EXPECT_EQ(probe.seen[WM_DRAWCLIPBOARD], draws + 1);
  // One notice went probe, form, viewer.
  EXPECT_EQ(viewer->notices, 1);  // through the probe and the main window
  // Neither the probe's nor the form's next viewer is named, so the change passes down to the
  // viewer.
  SendMessageA(probe.Handle(), WM_CHANGECBCHAIN, 0x1230, 0x4560);
  EXPECT_EQ(probe.seen[WM_CHANGECBCHAIN], 1);
  EXPECT_EQ(viewer->chain_changes.size(), 1u);
  probe.DestroyHandle();  // the window goes first and takes the watcher out of the chain
}

// The exception is caught and shown with a period added, and the notice still goes down the chain,
// but that notice never reaches the owner's procedure. The watcher stays hooked, active and at the
// head, and the next notice reaches the owner again once the handler is removed.
TEST_F(ClipboardTest, AnErrorOfTheHandlerIsShownAndTheNoticeStillPassesOn) {
  ProbeForm probe;
  TClipNote note(&probe);
  note.OnClipboardChange = [](TObject*) { throw Exception("Clipboard handler failed"); };
  note.Active = true;
  const int draws = probe.seen[WM_DRAWCLIPBOARD];
  Place({{CF_TEXT, MakeText("change")}});
  EXPECT_EQ(boxes, std::vector<std::string>{"Clipboard handler failed."});
  EXPECT_EQ(viewer->notices, 1);
  EXPECT_EQ(probe.seen[WM_DRAWCLIPBOARD], draws);  // that notice did not reach the owner
  EXPECT_TRUE(note.Hooked());
  EXPECT_TRUE(note.Active);
  EXPECT_EQ(GetClipboardViewer(), probe.Handle());
  note.OnClipboardChange = nullptr;
  Place({{CF_TEXT, MakeText("change")}});
  EXPECT_EQ(probe.seen[WM_DRAWCLIPBOARD], draws + 1);
  EXPECT_EQ(viewer->notices, 2);
  probe.DestroyHandle();
}

// Destroying an owning window must undo both the subclassing and the chain membership.
TEST_F(ClipboardTest, DestroyingTheOwnerWindowRestoresItsProcedureAndLeavesTheChain) {
  // The head of the chain leaves.
  {
    ProbeForm probe;
    const LONG_PTR class_proc = GetClassLongPtrA(probe.Handle(), GCLP_WNDPROC);
    TClipNote note(&probe);
    int events = 0;
    note.OnClipboardChange = [&](TObject*) { ++events; };
    note.Active = true;
    EXPECT_EQ(GetClipboardViewer(), probe.Handle());
    probe.DestroyHandle();
    // The class procedure was back before the last message, so the window's final messages bypass
    // the watcher.
    EXPECT_EQ(probe.proc_at_ncdestroy, class_proc);
    EXPECT_FALSE(note.Hooked());
    // With the head gone, the form heads the chain again and the watcher raises nothing.
    EXPECT_EQ(GetClipboardViewer(), form->Handle());
    Place({{CF_TEXT, MakeText("change")}});
    EXPECT_EQ(events, 0);
    EXPECT_EQ(viewer->notices, 1);
  }
  // A window inside the chain leaves: the one before it takes its next viewer.
  {
    // The probe heads the chain with the form next. Destroying the form removes a window from the
    // middle; the system tells the head, which takes the viewer as its next.
    ProbeForm probe;
    TClipNote note(&probe);
    EXPECT_EQ(note.NextViewer(), form->Handle());
    form->DestroyHandle();
    EXPECT_FALSE(form->ClipNote1->Hooked());
    EXPECT_EQ(note.NextViewer(), viewer->window);
    Place({{CF_TEXT, MakeText("change")}});
    // Cumulative: the first block's notice plus this one, which passed from the probe straight to
    // the viewer.
    EXPECT_EQ(viewer->notices, 2);
    probe.DestroyHandle();
    EXPECT_EQ(GetClipboardViewer(), viewer->window);
  }
}

// ---- Copy and Paste ----

TEST_F(ClipboardTest, CopyPlacesAPngAndAScreenBitmapAndPasteTakesThePngBack) {
  // Copy leaves a PNG and a device-dependent bitmap at the screen's depth, with no palette for a
  // 24-bit image; the image, the undo list and the caption are untouched.
  const TBitmap image = Pattern24(37, 23);
  SetImage(image);
  form->SetCaption("before");
  form->Copy1->Click();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_PALETTE));
  EXPECT_EQ(ClipboardPng(), EncodeQuickPng(image));
  ASSERT_TRUE(OpenClipboard(viewer->window));
  const auto handle = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  BITMAP object{};
  ASSERT_TRUE(GetObjectA(handle, sizeof object, &object));
  EXPECT_EQ(object.bmBitsPixel * object.bmPlanes, ScreenBits());
  // The bitmap read back at 24 bits has every colour of the image, whatever the screen's depth.
  EXPECT_EQ(Colors(ReadBack(handle)), Colors(image));
  CloseClipboard();
  EXPECT_EQ(form->CurrentImage().PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_EQ(form->Caption(), "before");

  // The PNG is taken, so the image comes back exactly, at 24 bits.
  form->Paste1->Click();
  EXPECT_EQ(form->backlist.Count(), 1);
  EXPECT_EQ(form->CurrentImage().PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(image));
  EXPECT_EQ(form->Caption(), "37 x 23");
  // Null means Paste closed the clipboard again.
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  EXPECT_TRUE(boxes.empty());
}

// An 8-bit image also puts its palette on the clipboard, with the same entries, and its bitmap
// still shows the exact colours.
TEST_F(ClipboardTest, APaletteImageTravelsWithItsPalette) {
  const TBitmap image = PatternPalette(TPixelFormat::pf8bit, 21, 9);
  SetImage(image);
  form->Copy1->Click();
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_PALETTE));
  EXPECT_EQ(ClipboardPng(), EncodeQuickPng(image));
  ASSERT_TRUE(OpenClipboard(viewer->window));
  EXPECT_EQ(Entries(static_cast<HPALETTE>(GetClipboardData(CF_PALETTE))), image.PaletteEntries());
  EXPECT_EQ(Colors(ReadBack(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)))), Colors(image));
  CloseClipboard();

  // Paste takes the PNG, which holds the palette's colours exactly.
  form->Paste1->Click();
  EXPECT_EQ(form->CurrentImage().PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(image));
}

TEST_F(ClipboardTest, APastedPaletteBitmapKeepsItsFormatWhenItsPaletteComesWithIt) {
  // Each palette depth is tried: pasted with its palette the bitmap keeps format and palette, and
  // without one it becomes a device bitmap.
  for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
    SCOPED_TRACE(BitsPerPixel(format));
    const TBitmap image = PatternPalette(format, 19, 7);
    Place({{CF_BITMAP, MakeDibSection(image)}, {CF_PALETTE, MakePalette(image.PaletteEntries())}});
    form->Paste1->Click();
    EXPECT_EQ(form->CurrentImage().PixelFormat(), format);
    EXPECT_EQ(form->CurrentImage().PaletteEntries(), image.PaletteEntries());
    EXPECT_EQ(Colors(form->CurrentImage()), Colors(image));
    // Without its palette it takes the screen's format.
    Place({{CF_BITMAP, MakeDibSection(image)}});
    form->Paste1->Click();
    // The pfDevice check assumes a 32-bit screen, so another depth stops the test here rather than
    // failing it wrongly.
    ASSERT_EQ(ScreenBits(), 32);
    EXPECT_EQ(form->CurrentImage().PixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(Colors(form->CurrentImage()), Colors(image));
  }
}

TEST_F(ClipboardTest, CopyWithoutAnImageLeavesTheClipboardAlone) {
  Place({{CF_TEXT, MakeText("keep me")}});
  // The handler is called directly, so it runs even without a picture to copy.
  form->Copy1Click(nullptr);
  EXPECT_EQ(ClipboardText(), "keep me");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  // Only the one notice of Place, so Copy neither emptied nor wrote the clipboard.
  EXPECT_EQ(viewer->notices, 1);
}

// Text is not a picture, but the undo entry is made anyway and the caption shows the current size.
TEST_F(ClipboardTest, PasteOfTextStoresTheImageAndOnlyRefreshesTheCaption) {
  const TBitmap image = Pattern24(30, 20);
  SetImage(image);
  Place({{CF_TEXT, MakeText("just text")}});
  form->SetCaption("before");
  form->Paste1Click(nullptr);
  EXPECT_EQ(form->backlist.Count(), 1);
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(image));
  EXPECT_EQ(form->Caption(), "30 x 20");
}

// Only the list's first file counts: it loads when its extension is a picture's, matched without
// regard to case, and otherwise nothing is loaded though an undo entry is still made. ".avi"
// shares a prefix with ".avif" yet is not taken.
TEST_F(ClipboardTest, PasteOfAFileListLoadsOnlyAFirstFileWithAPictureExtension) {
  ScratchFolder folder;
  const std::string fixture = Fixture("png/pngsuite/basn2c08.png");
  const std::string png = folder.File("PHOTO.PNG", ReadFileBytes(fixture));
  const std::string txt = folder.File("notes.txt", {'h', 'i'});
  const std::string avi = folder.File("movie.avi", {'R', 'I', 'F', 'F'});  // begins like ".avif", no picture
  const TBitmap picture = *LoadBitmapFromFile(fixture);
  const TBitmap before = Pattern24(30, 20);
  const struct {
    std::vector<std::string> files;
    bool loads;
  } cases[] = {{{png}, true}, {{png, txt}, true}, {{txt, png}, false}, {{avi, png}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.front());
    SetImage(before);
    form->backlist.Clear();
    form->SetCaption("before");
    Place({{CF_HDROP, MakeFileList(c.files)}});
    form->Paste1Click(nullptr);
    EXPECT_EQ(form->backlist.Count(), 1);
    EXPECT_EQ(form->CurrentImage().PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Colors(form->CurrentImage()), Colors(c.loads ? picture : before));
    // The fixture is 32 x 32 pixels.
    EXPECT_EQ(form->Caption(), c.loads ? "32 x 32" : "30 x 20");
  }
  // A bitmap beside the file list wins; the list is not read.
  const TBitmap bitmap = Pattern24(5, 4);
  // The bitmap format is taken before the file list, so the PNG named in the list is never read.
  Place({{CF_HDROP, MakeFileList({png})}, {CF_BITMAP, MakeDibSection(bitmap)}});
  form->Paste1Click(nullptr);
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(bitmap));
  EXPECT_TRUE(boxes.empty());
}

// WebP and AVIF files in a file list load the same pixels as when loaded from the file.
TEST_F(ClipboardTest, CopiedWebpAndAvifFilesArePasted) {
  for (const char* path : {"webp/golang/gopher-doc.with-alpha.lossless.webp", "avif/generated/alpha_8bit.avif"}) {
    SCOPED_TRACE(path);
    Place({{CF_HDROP, MakeFileList({Fixture(path)})}});
    form->Paste1Click(nullptr);
    EXPECT_TRUE(SamePixels(form->CurrentImage(), *LoadBitmapFromFile(Fixture(path))));
  }
  EXPECT_TRUE(boxes.empty());
}

// Three failures: a missing file, a damaged BMP and an unknown extension. Each shows one message
// and adds an undo entry, while image, caption and the closed clipboard stay as they were, so the
// entries add up 1, 2, 3.
TEST_F(ClipboardTest, AFileThatCannotBeReadLeavesTheImageAsItWas) {
  ScratchFolder folder;
  const std::string missing = folder.Missing("gone.bmp");
  const std::string damaged = folder.File("damaged.bmp", {'B', 'M', 1, 2, 3});
  const std::string unknown = folder.File("prefix.jp", {1, 2, 3});
  const TBitmap before = Pattern24(30, 20);
  SetImage(before);
  int undo_entries = 0;
  std::vector<std::string> messages;
  for (const std::string& file : {missing, damaged, unknown}) {
    SCOPED_TRACE(file);
    boxes.clear();
    form->SetCaption("before");
    Place({{CF_HDROP, MakeFileList({file})}});
    PressKey('V', {VK_CONTROL});
    ASSERT_EQ(boxes.size(), 1u);
    messages.push_back(boxes[0]);
    EXPECT_EQ(form->backlist.Count(), ++undo_entries);
    EXPECT_EQ(Colors(form->CurrentImage()), Colors(before));
    EXPECT_EQ(form->Caption(), "before");
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  }
  // The missing file's message includes its name.
  EXPECT_NE(messages[0].find("gone.bmp"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[2], "Unknown picture file extension (.jp)");
}

// Only the first name counts, at most 260 characters of it. The folder part is 3 + 200 + 1 = 204
// characters, so the 261-character case has 52 f's and ".tiff"; cut to 260, it ends in ".tif". At
// 264 the cut removes ".bmp" whole.
TEST_F(ClipboardTest, TheFileNameIsReadUpTo260Characters) {
  // A name of `length` characters ending in `extension`.
  auto name = [](size_t length, const std::string& extension) {
    const std::string folder = "C:\\" + std::string(200, 'd') + "\\";
    return folder + std::string(length - folder.size() - extension.size(), 'f') + extension;
  };
  const struct {
    std::string name, result;
  } cases[] = {
      {name(260, ".bmp"), name(260, ".bmp")},
      {name(261, ".tiff"), name(260, ".tif")},  // cut to ".tif", which passes
      {name(264, ".bmp"), ""},                  // the cut leaves no extension
      {"C:\\notes.txt", ""},
  };
  for (const auto& c : cases) {
    // A second picture after the first is never chosen, and the clipboard is closed after each
    // read.
    Place({{CF_HDROP, MakeFileList({c.name, "C:\\second.bmp"})}});
    EXPECT_EQ(ClipboardFileName(), c.result) << c.name.size();
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  }
  // A clipboard without a file list yields an empty name.
  Place({{CF_TEXT, MakeText("no list")}});
  EXPECT_EQ(ClipboardFileName(), "");
}

// ---- pictures offered as PNG ----

// Browsers and chat programs offer a PNG, often beside a bitmap they have
// flattened themselves: the PNG is taken, pasted or watched, and becomes what
// the same file becomes when it is dropped.
TEST_F(ClipboardTest, AnOfferedPngIsPastedAsItsFileLoads) {
  // Each case is pasted either by Ctrl+V or by the watcher; watching stores the image twice, hence
  // two undo entries. Every case ends as 24 bits with the pixels its file loads to.
  const TBitmap before = Pattern24(30, 20);
  const struct {
    const char* path;
    bool bitmap_beside, watching;
  } cases[] = {
      {"png/pngsuite/basn2c08.png", false, false},  // opaque
      {"png/pngsuite/basn6a08.png", false, false},  // alpha channel
      {"png/pngsuite/tbrn2c08.png", false, true},   // transparent colour
      {"png/pngsuite/basn3p04.png", false, true},   // palette
      {"png/pngsuite/basn6a08.png", true, false},  {"png/pngsuite/basn6a08.png", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("%s%s%s", c.path, c.bitmap_beside ? " beside a bitmap" : "", c.watching ? ", watching" : ""));
    SetImage(before);
    form->backlist.Clear();
    form->SetCaption("before");
    const std::string file = Fixture(c.path);
    std::vector<std::pair<UINT, HANDLE>> offer = {{PngFormat(), MakePng(ReadFileBytes(file))}};
    // Placed before the PNG, so the bitmap comes first on the clipboard and the PNG is still
    // taken.
    if (c.bitmap_beside) offer.insert(offer.begin(), {CF_BITMAP, MakeDibSection(Pattern24(32, 32))});
    if (c.watching) {
      // Watching is turned off again at once so the next case's Place does not paste.
      form->Watchclipboard1->Click();
      Place(offer);
      form->Watchclipboard1->Click();
    } else {
      Place(offer);
      PressKey('V', {VK_CONTROL});
    }
    EXPECT_EQ(form->CurrentImage().PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_TRUE(SamePixels(form->CurrentImage(), *LoadBitmapFromFile(file)));
    EXPECT_EQ(form->backlist.Count(), c.watching ? 2 : 1);
    EXPECT_EQ(form->Caption(), "32 x 32");
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  }
  EXPECT_TRUE(boxes.empty());
}

// The decoder's message, and the image stays; like every paste that fails,
// it leaves the undo entry it made first. A huge claim is refused before
// anything is made for it.
TEST_F(ClipboardTest, ADamagedPngIsReportedAndLeavesTheImageAsItWas) {
  std::vector<uint8_t> cut = ReadFileBytes(Fixture("png/pngsuite/basn2c08.png"));
  // Half the file, so decoding fails partway.
  cut.resize(cut.size() / 2);
  const TBitmap before = Pattern24(30, 20);
  SetImage(before);
  int undo_entries = 0;
  // The second input is a minimal PNG header claiming a 60000 x 4000 image.
  for (const std::vector<uint8_t>& bytes : {cut, TenBytePng(60000, 4000)}) {
    boxes.clear();
    form->SetCaption("before");
    Place({{PngFormat(), MakePng(bytes)}});
    PressKey('V', {VK_CONTROL});
    // The decoder's own message for the same bytes; the box must show it with a period added.
    const std::string message = DecodeError(DecodePng, bytes);
    ASSERT_EQ(message.rfind("PNG image: ", 0), 0u) << message;
    EXPECT_EQ(boxes, std::vector<std::string>{message + "."});
    EXPECT_EQ(form->backlist.Count(), ++undo_entries);
    EXPECT_EQ(Colors(form->CurrentImage()), Colors(before));
    EXPECT_EQ(form->Caption(), "before");
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  }
}

// ---- watching ----

TEST_F(ClipboardTest, AnAutomaticPasteStoresTheImageTwiceWhenPasteIsEnabled) {
  // The automatic paste goes through Paste only when the last run of the menu rules found a
  // picture on the clipboard; with Paste disabled, a watched picture only makes an undo entry.
  const TBitmap before = Pattern24(30, 20);
  const TBitmap offered = Pattern24(8, 6);
  SetImage(before);

  // The rules last ran while the clipboard held text (Ctrl+V then did
  // nothing): the picture that arrives next finds Paste still disabled, one
  // entry and nothing else.
  Place({{CF_TEXT, MakeText("no picture")}});
  PressKey('V', {VK_CONTROL});
  EXPECT_FALSE(form->Paste1->Enabled);
  EXPECT_EQ(form->backlist.Count(), 0);
  form->Watchclipboard1->Click();
  Place({{CF_BITMAP, MakeDibSection(offered)}});
  EXPECT_EQ(form->backlist.Count(), 1);
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(before));
  form->backlist.Clear();

  // Once the rules have run with a picture there, the next one is pasted.
  form->PopupMenu1Popup(nullptr);
  EXPECT_TRUE(form->Paste1->Enabled);
  Place({{CF_BITMAP, MakeDibSection(offered)}});
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(offered));
  ASSERT_EQ(form->backlist.Count(), 2);
  form->Undo1Click(nullptr);
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(before));
  form->Undo1Click(nullptr);
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(before));
  EXPECT_EQ(form->backlist.Count(), 0);

  // Watching off: nothing at all.
  form->Watchclipboard1->Click();
  Place({{CF_BITMAP, MakeDibSection(offered)}});
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(before));
  EXPECT_TRUE(boxes.empty());
}

// Copy's own change is seen by the watcher, which pastes the PNG back: two undo entries, 24 bits,
// the same colours, from one notice.
TEST_F(ClipboardTest, CopyWhileWatchingPastesTheImageBackOverItself) {
  const TBitmap image = Pattern24(37, 23);
  SetImage(image);
  form->Watchclipboard1->Click();
  form->Copy1->Click();
  EXPECT_EQ(form->backlist.Count(), 2);
  EXPECT_EQ(form->CurrentImage().PixelFormat(), TPixelFormat::pf24bit);  // from the PNG
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(image));
  EXPECT_EQ(viewer->notices, 1);
  EXPECT_TRUE(boxes.empty());
}

// A watched list naming a missing file shows one message, leaves both undo entries and the old
// image, and the watcher stays active; the notice still reaches the viewer.
TEST_F(ClipboardTest, AnErrorDuringAnAutomaticPasteIsShownAndWatchingGoesOn) {
  ScratchFolder folder;
  const TBitmap before = Pattern24(30, 20);
  SetImage(before);
  form->Watchclipboard1->Click();
  Place({{CF_HDROP, MakeFileList({folder.Missing("gone.png")})}});
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(form->backlist.Count(), 2);
  EXPECT_EQ(Colors(form->CurrentImage()), Colors(before));
  EXPECT_TRUE(form->ClipNote1->Active);
  EXPECT_EQ(viewer->notices, 1);
}

// ---- another window holds the clipboard open ----

TEST_F(ClipboardTest, CommandsReportThatTheClipboardCannotBeOpened) {
  // The viewer holds the clipboard open while each command runs. Every command reports it and
  // leaves image and caption alone; the pastes still leave their undo entry, while Copy leaves
  // none.
  ScratchFolder folder;
  const TBitmap image = Pattern24(30, 20);
  const std::string file = folder.File("picture.bmp", EncodeBmp(Pattern24(4, 4)));
  SetImage(image);
  // What the clipboard holds first, and the entries the command leaves on the undo list.
  const struct {
    const char* what;
    int key;
    UINT format;
    int undo_entries;
  } cases[] = {{"copy", 'C', CF_TEXT, 0}, {"paste a bitmap", 'V', CF_BITMAP, 1}, {"paste a file", 'V', CF_HDROP, 1}};
  auto contents = [&](UINT format) -> HANDLE {
    if (format == CF_TEXT) return MakeText("kept");
    if (format == CF_BITMAP) return MakeDibSection(Pattern24(3, 3));
    return MakeFileList({file});
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    form->backlist.Clear();
    // What the clipboard holds differs per case so each paste has a picture or file to find.
    Place({{c.format, contents(c.format)}});
    const int notices = viewer->notices;
    form->SetCaption("before");
    // Opened by another window, so the commands' own attempts to open it fail.
    ASSERT_TRUE(OpenClipboard(viewer->window));
    PressKey(c.key, {VK_CONTROL});
    CloseClipboard();
    EXPECT_EQ(boxes, std::vector<std::string>{"Cannot open clipboard."});
    EXPECT_EQ(form->backlist.Count(), c.undo_entries);
    EXPECT_EQ(Colors(form->CurrentImage()), Colors(image));
    EXPECT_EQ(form->Caption(), "before");
    // Nothing reached the viewer, so the commands did not write the clipboard.
    EXPECT_EQ(viewer->notices, notices);  // the clipboard did not change
    // Only Copy would write, so only there is the text checked to be kept.
    if (c.key == 'C') {
      EXPECT_EQ(ClipboardText(), "kept");
    }
  }
}

}  // namespace
