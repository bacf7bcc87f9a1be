#include <gtest/gtest.h>

#include <string>

#include "platform/menus.h"

TEST(MenuItem, ClickFlipsAutoCheckThenRunsTheHandlerOnlyWhenEnabled) {
  TMenuItem item;
  item.AutoCheck = true;
  std::string seen;
  item.OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, &item);
    seen += item.Checked ? "on " : "off ";
  };
  item.Click();
  item.Click();
  item.Enabled = false;
  item.Click();
  EXPECT_EQ(seen, "on off ");
  EXPECT_FALSE(item.Checked);
}

TEST(PopupMenu, ShortCutRunsTheEnablingRulesFirstAndSkipsDisabledItems) {
  TPopupMenu menu;
  TMenuItem& undo = menu.Add("Undo1", "Undo", ShortCut('Z', scCtrl));
  int clicks = 0;
  bool enable = false;
  undo.OnClick = [&](TObject*) { ++clicks; };
  menu.OnPopup = [&](TObject*) { undo.Enabled = enable; };

  EXPECT_TRUE(menu.IsShortCut(ShortCut('Z', scCtrl)));  // used up even while disabled
  EXPECT_EQ(clicks, 0);
  enable = true;
  EXPECT_TRUE(menu.IsShortCut(ShortCut('Z', scCtrl)));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(menu.IsShortCut(ShortCut('Z', 0)));
  EXPECT_FALSE(menu.IsShortCut(scNone));
}

TEST(PopupMenu, ChooseByKeyRunsTheEnablingRulesThenChoosesTheItemIfEnabled) {
  TPopupMenu menu;
  TMenuItem& grab = menu.Add("Grab1", "Grab the screen below");  // bound to no shortcut of the menu
  std::string seen;
  bool enable = true;
  grab.OnClick = [&](TObject*) { seen += "click "; };
  menu.OnPopup = [&](TObject*) {
    seen += "rules ";
    grab.Enabled = enable;
  };
  menu.ChooseByKey(grab);
  enable = false;
  menu.ChooseByKey(grab);
  EXPECT_EQ(seen, "rules click rules ");
}
