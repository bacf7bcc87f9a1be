#include "app/settings_format.h"

#include <algorithm>
#include <climits>

#include "app/menu_items.h"
#include "platform/sysutils.h"

namespace {

constexpr size_t kColorBytes = 4;

// The items a file may name: the first 27 (fewer in a smaller menu).
int SettingsItems(const TPopupMenu& menu) { return std::min(menu.Count(), kSettingsItemCount); }

// A decimal integer with an optional sign and nothing around it.
int StrToInt(const std::string& text) {
  const auto invalid = [&] { return Exception(Format("'%s' is not a valid integer value", text.c_str())); };
  size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) throw invalid();
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw invalid();
    value = value * 10 + (text[i] - '0');
    if (value > 1LL << 31) throw invalid();  // past the int range, whatever the sign
  }
  if (text[0] == '-') value = -value;
  if (value > INT_MAX) throw invalid();
  return static_cast<int>(value);
}

}  // namespace

std::string SettingsFileName(const std::string& executable) {
  return executable.substr(0, executable.size() - ExtractFileExt(executable).size()) + ".dat";
}

std::vector<uint8_t> FormatSettings(TColor color, const TPopupMenu& menu) {
  const uint32_t c = static_cast<uint32_t>(color);
  std::vector<uint8_t> bytes{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                             static_cast<uint8_t>(c >> 24)};
  for (int i = 0; i < SettingsItems(menu); ++i) {
    if (!menu.Items(i).Checked) continue;
    const std::string line = std::to_string(i) + "\r\n";
    bytes.insert(bytes.end(), line.begin(), line.end());
  }
  bytes.push_back(0);
  return bytes;
}

TColor SettingsColor(const std::vector<uint8_t>& bytes) {
  uint32_t color = 0;
  for (size_t i = 0; i < std::min(bytes.size(), kColorBytes); ++i) color |= uint32_t(bytes[i]) << (8 * i);
  return static_cast<TColor>(color);
}

std::vector<std::string> SettingsLines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines;
  if (bytes.size() <= kColorBytes) return lines;
  const auto begin = bytes.begin() + kColorBytes;
  const auto end = std::find(begin, bytes.end(), uint8_t(0));
  auto line_start = begin;
  for (auto p = begin; p != end;) {
    if (*p != '\r' && *p != '\n') {
      ++p;
      continue;
    }
    lines.emplace_back(line_start, p);
    const bool crlf = *p == '\r' && p + 1 != end && p[1] == '\n';
    p += crlf ? 2 : 1;
    line_start = p;
  }
  if (line_start != end) lines.emplace_back(line_start, end);
  return lines;
}

void ApplySettings(const std::vector<uint8_t>& bytes, const std::function<void(TColor)>& set_color, TPopupMenu& menu) {
  set_color(SettingsColor(bytes));
  for (const std::string& line : SettingsLines(bytes)) {
    const int index = StrToInt(line);
    if (index < 0 || index >= SettingsItems(menu)) throw Exception(Format("List index out of bounds (%d)", index));
    menu.Items(index).Click();
  }
}
