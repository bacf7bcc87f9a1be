#include "platform/menus.h"

void TMenuItem::Click() {
  if (!Enabled) return;
  if (AutoCheck) Checked = !Checked;
  if (OnClick) OnClick(this);
}

TMenuItem& TPopupMenu::Add(const std::string& name, const std::string& caption, TShortCut shortcut) {
  auto item = std::make_unique<TMenuItem>();
  item->Name = name;
  item->Caption = caption;
  item->ShortCut = shortcut;
  items_.push_back(std::move(item));
  return *items_.back();
}

void TPopupMenu::DoPopup() {
  if (OnPopup) OnPopup(this);
}

bool TPopupMenu::IsShortCut(TShortCut key) {
  for (auto& item : items_) {
    if (item->ShortCut == scNone || item->ShortCut != key) continue;
    ChooseByKey(*item);
    return true;
  }
  return false;
}

void TPopupMenu::ChooseByKey(TMenuItem& item) {
  DoPopup();
  if (item.Enabled) item.Click();
}
