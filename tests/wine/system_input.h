// Input as the system delivers it: keys and mouse through SendInput, to the
// window that has the focus or lies under the cursor.
#pragma once

#include <windows.h>

#include <initializer_list>

inline void SendKey(WORD key, DWORD flags = 0) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = key;
  in.ki.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

// Presses and releases a key while the others are held.
inline void TypeKey(WORD key, std::initializer_list<WORD> held = {}) {
  for (WORD h : held) SendKey(h);
  SendKey(key);
  SendKey(key, KEYEVENTF_KEYUP);
  for (WORD h : held) SendKey(h, KEYEVENTF_KEYUP);
}

// A button event (MOUSEEVENTF_LEFTDOWN ...) where the cursor is.
inline void SendMouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

// Moves the cursor to a screen point, on any monitor: absolute positions are
// given in 65536ths of the virtual screen, which spans them all, and rounded
// up so that the window system's scaling back lands on the point.
inline void SendMouseMove(int x, int y) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  in.mi.dx = ((x - left) * 65536 + w - 1) / w;
  in.mi.dy = ((y - top) * 65536 + h - 1) / h;
  SendInput(1, &in, sizeof in);
}

// A click of a button (MOUSEEVENTF_LEFTDOWN or RIGHTDOWN) at a screen point.
inline void ClickAt(int x, int y, DWORD down = MOUSEEVENTF_LEFTDOWN) {
  SendMouseMove(x, y);
  SendMouse(down);
  SendMouse(down << 1);  // the matching UP flag
}
