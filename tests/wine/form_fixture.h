// A fresh main window per test, with the error box recorded instead of shown
// (tests that need the real box clear the hook).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/win/main_form.h"
#include "image/bitmapstuff.h"
#include "platform/sysutils.h"
#include "platform/win/application.h"
#include "support/pixels.h"

// Two 24-bit bitmaps of the same size and pixels.
inline bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), 3 * static_cast<size_t>(a.Width())) != 0) return false;
  return true;
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.MessageBoxHook = [this](const std::string& text, const std::string& caption, UINT flags) {
      boxes.push_back(text);
      captions.push_back(caption);
      box_flags.push_back(flags);
      return IDOK;
    };
    settings_file = TestSettingsFile();
    DeleteSettingsFile();
    form = std::make_unique<TForm1>(settings_file);
    Application.SetMainForm(form.get());
  }

  void TearDown() override {
    Application.SetMainForm(nullptr);
    form.reset();
    DeleteSettingsFile();
    Application.MessageBoxHook = nullptr;
    SetKeys({});
    Pump();
  }

  static void Pump() { Application.ProcessMessages(); }

  // Waits (a few seconds at most) until ready holds, handling messages so
  // that the windows paint and answer.
  static bool WaitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 100; ++i) {
      Pump();
      if (ready()) return true;
      Sleep(50);
    }
    return false;
  }

  // Each window keeps its settings in a file of the test's own (absent at the
  // start), never in the one beside the test program.
  static std::string TestSettingsFile() {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return Format("%stessellite-test-%lu.dat", folder, GetCurrentProcessId());
  }
  void DeleteSettingsFile() const {
    SetFileAttributesA(settings_file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(settings_file.c_str());
  }

  // Sets the keyboard state the window reads with GetKeyState.
  static void SetKeys(std::initializer_list<int> down) {
    BYTE state[256] = {};
    for (int key : down) state[key] = 0x80;
    SetKeyboardState(state);
  }

  // A key press as the window receives it, with the given keys held.
  void PressKey(int key, std::initializer_list<int> held = {}) {
    SetKeys(held);
    SendMessageA(form->Handle(), WM_KEYDOWN, key, 1);
    SendMessageA(form->Handle(), WM_KEYUP, key, 0xC0000001);
    SetKeys({});
  }

  void SetImage(int width, int height, TColor fill = clRed) {
    PBitmap image = CreateBitmap24(width, height, fill);
    form->CurrentImage().Assign(*image);
  }

  // A random picture as the current image, and a copy of it.
  PBitmap SetRandomImage(int w, int h, unsigned seed = 1) {
    PBitmap image = RandomImage(w, h, seed);
    form->CurrentImage().Assign(*image);
    return image;
  }

  std::string settings_file;
  std::unique_ptr<TForm1> form;
  std::vector<std::string> boxes, captions;
  std::vector<UINT> box_flags;
};
