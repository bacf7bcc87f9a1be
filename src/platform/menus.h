// Popup menu and its items: captions, shortcuts, ticks and the click rule.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes.h"
#include "platform/shortcut.h"

class TMenuItem : public TObject {
 public:
  std::string Name;
  std::string Caption;  // "-" makes a separator line
  TShortCut ShortCut = scNone;
  bool AutoCheck = false;
  bool Checked = false;
  bool Visible = true;
  bool Enabled = true;
  std::function<void(TObject* sender)> OnClick;

  bool IsSeparator() const { return Caption == "-"; }
  // Does nothing while disabled; otherwise flips the tick of an AutoCheck
  // item, then runs the handler.
  void Click();
};

class TPopupMenu : public TObject {
 public:
  // Runs before the menu opens and before a shortcut is matched.
  std::function<void(TObject* sender)> OnPopup;

  TMenuItem& Add(const std::string& name, const std::string& caption, TShortCut shortcut = scNone);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem& Items(int index) { return *items_.at(static_cast<size_t>(index)); }
  const TMenuItem& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }

  // A key press: when it is one of the items' shortcuts, chooses that item as
  // ChooseByKey does. True when the key was used up.
  bool IsShortCut(TShortCut key);
  // What a key bound to the item does: runs OnPopup, then chooses the item if
  // it is enabled.
  void ChooseByKey(TMenuItem& item);

  void DoPopup();

  // Opens the menu at the screen point and chooses what the user picks
  // (Windows only; owner is the window that receives the menu's messages).
  void Popup(void* owner_window, int screen_x, int screen_y);

 private:
  std::vector<std::unique_ptr<TMenuItem>> items_;
};
