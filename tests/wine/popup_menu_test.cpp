// The real popup menu: a right click opens it through WM_CONTEXTMENU and the
// window system's menu loop; the test reads the open menu and chooses an
// item with the keyboard, as a user does.
#include <string>
#include <vector>

#include "form_fixture.h"
#include "menu_design.h"
#include "system_input.h"

namespace {

// What a timer saw inside the menu's own loop, and the item it chose.
struct MenuVisit {
  std::string choose;  // the caption of the item to choose
  std::vector<std::string> texts;
  std::string states;  // per item: e enabled, g greyed, c ticked, - separator
  bool chosen = false, closed = false;
  int ticks = 0;
};
MenuVisit* g_visit = nullptr;

void CALLBACK PlayMenu(HWND, UINT, UINT_PTR id, DWORD) {
  HWND window = FindWindowA("#32768", nullptr);  // the class of an open menu
  if (!window || !IsWindowVisible(window)) return;
  const auto menu = reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0));
  MenuVisit& visit = *g_visit;
  const int count = GetMenuItemCount(menu);
  if (visit.texts.empty())
    for (int i = 0; i < count; ++i) {
      char text[128] = {};
      GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
      visit.texts.push_back(text);
      const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
      visit.states += (state & MF_SEPARATOR) ? '-' : (state & MF_GRAYED) ? 'g' : (state & MF_CHECKED) ? 'c' : 'e';
    }
  // Down until the item is highlighted, then Enter; Esc if it never is.
  int highlighted = -1;
  for (int i = 0; i < count; ++i)
    if (GetMenuState(menu, i, MF_BYPOSITION) & MF_HILITE) highlighted = i;
  // The text shown is the caption, then a tab and the shortcut, if any.
  if (highlighted >= 0 && visit.texts[highlighted].substr(0, visit.texts[highlighted].find('\t')) == visit.choose) {
    visit.chosen = visit.closed = true;
    TypeKey(VK_RETURN);
    KillTimer(nullptr, id);
  } else if (++visit.ticks > 2 * count) {
    visit.closed = true;
    TypeKey(VK_ESCAPE);
    KillTimer(nullptr, id);
  } else {
    TypeKey(VK_DOWN);
  }
}

class PopupMenuTest : public FormTest {
 protected:
  // Right-clicks the middle of the window and plays the open menu.
  MenuVisit RightClickAndChoose(const std::string& item) {
    MenuVisit visit;
    visit.choose = item;
    g_visit = &visit;
    SetTimer(nullptr, 0, 30, PlayMenu);
    const TPoint middle = form->ClientToScreen(TPoint{form->ClientWidth() / 2, form->ClientHeight() / 2});
    ClickAt(middle.X, middle.Y, MOUSEEVENTF_RIGHTDOWN);
    WaitFor([&] { return visit.closed; });
    Pump();
    g_visit = nullptr;
    return visit;
  }
};

TEST_F(PopupMenuTest, ARightClickOpensTheMenuWithItsRulesAppliedAndRunsTheChosenItem) {
  ASSERT_TRUE(OpenClipboard(form->Handle()));
  EmptyClipboard();
  CloseClipboard();
  SetImage(40, 30);
  form->Show();
  form->BringToFront();
  Pump();

  const MenuVisit first = RightClickAndChoose("Stretch image");
  EXPECT_EQ(first.texts, ShownMenuTexts());
  // Paste with nothing on the clipboard and Undo with no history are greyed.
  EXPECT_EQ(first.states, "eeeeegeeeeeee-geeeee-eeee");
  ASSERT_TRUE(first.chosen);
  EXPECT_TRUE(form->Stretch1->Checked);
  EXPECT_TRUE(form->Image1.Stretch());

  const MenuVisit second = RightClickAndChoose("Rotate image right");
  EXPECT_EQ(second.states, "eeeeegeeeecee-geeeee-eeee");
  ASSERT_TRUE(second.chosen);
  EXPECT_EQ(form->CurrentImage().Width(), 30);
  EXPECT_EQ(form->backlist.Count(), 1);

  // The redaction from the menu: the next plain left drag marks it.
  const MenuVisit third = RightClickAndChoose("Redact area (Ctrl+drag)");
  ASSERT_TRUE(third.chosen);
  const TPoint from = form->ClientToScreen(TPoint{10, 10});
  SendMouseMove(from.X, from.Y);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  Pump();
  SendMouseMove(from.X + form->ClientWidth() / 2, from.Y + form->ClientHeight() / 2);
  Pump();
  SendMouse(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(WaitFor([&] { return form->backlist.Count() == 2; }));
  EXPECT_EQ(form->CurrentImage().Width(), 30);  // redacted in place, not cropped
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
