// The program's icon and the grab timer's, as the title bar and the taskbar
// entry show them.
#include "form_fixture.h"
#include "icon_pixels.h"
#include "platform/files.h"

namespace {

TEST_F(FormTest, TitleBarAndTaskbarEntryShowTheIconsOwnSmallAndLargeImages) {
  Application.SetIcon(TIcon::FromResource("MAINICON"));
  EXPECT_TRUE(ShowsIcon(Application.Handle(), "MAINICON"));
  EXPECT_TRUE(ShowsIcon(form->Handle(), "MAINICON"));
}

// A start that switches the grab timer on from the settings file sets the
// icon while the main window is still being made.
TEST_F(FormTest, AReplayedGrabTimerShowsItsIconInTheTitleBarToo) {
  Application.SetMainForm(nullptr);
  form.reset();
  WriteFileBytes(settings_file, {0xFF, 0xFF, 0xFF, 0x00, '1', '9', '\r', '\n', 0});
  form = std::make_unique<TForm1>(settings_file);
  Application.SetMainForm(form.get());
  ASSERT_TRUE(form->Timer1.Enabled());
  EXPECT_TRUE(ShowsIcon(Application.Handle(), "TIMERON"));
  EXPECT_TRUE(ShowsIcon(form->Handle(), "TIMERON"));
  form->Grabtimer1->Click();
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
