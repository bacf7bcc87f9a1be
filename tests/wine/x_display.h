// The X side of the Wine desktop, for tests of what the window manager does:
// the X window behind a top-level window, and commands run on the display.
#pragma once

#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/sysutils.h"

// The X window Wine made for a top-level window (0 while it has none).
inline unsigned long XWindowOf(HWND window) {
  return static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(GetPropA(window, "__wine_x11_whole_window")));
}

// Runs a shell command on the Linux side and waits up to ten seconds for it
// to end. Wine starts a Linux program itself but gives no handle to wait on,
// so the command leaves its exit code in a file. Returns that code, or -1.
inline int RunOnDisplay(const std::string& command) {
  static int runs = 0;
  const std::string done = Format("/tmp/tessellite-x-%lu-%d", GetCurrentProcessId(), ++runs);
  std::string line = "/bin/sh -c \"" + command + "; echo $? >" + done + ".tmp; mv " + done + ".tmp " + done + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return -1;
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  std::string dos_name = "Z:" + done;
  for (char& c : dos_name)
    if (c == '/') c = '\\';
  for (int i = 0; i < 200; ++i) {
    if (GetFileAttributesA(dos_name.c_str()) != INVALID_FILE_ATTRIBUTES) {
      const std::vector<uint8_t> text = ReadFileBytes(dos_name);
      DeleteFileA(dos_name.c_str());
      return std::atoi(std::string(text.begin(), text.end()).c_str());
    }
    Sleep(50);
  }
  return -1;
}

// Whether the X window of a top-level window shows at this place and size.
// Wine may take a window that a window manager has just framed for one at
// 0, 0 and keep it so, while the window shows in its place: what counts is
// what the user sees.
inline bool XWindowShowsAt(HWND window, int left, int top, int width, int height) {
  return RunOnDisplay(Format("xwininfo -id %lu | grep -q -- '-geometry %dx%d+%d+%d$'", XWindowOf(window), width, height,
                             left, top)) == 0;
}

// Whether an X property of the window Wine made for a top-level window
// (WM_STATE, _NET_WM_STATE ...), as xprop prints it, holds the word.
inline bool XPropertyHas(HWND window, const char* property, const char* word) {
  return RunOnDisplay(Format("xprop -id %lu %s | grep -q %s", XWindowOf(window), property, word)) == 0;
}

// Whether a window manager runs on the display.
inline bool WindowManagerRunning() {
  return RunOnDisplay("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'") == 0;
}
