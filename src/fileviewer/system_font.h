// A Chinese-capable system font for the drawing preview, whose font parser reads single TrueType
// and OpenType files only (no collections). Every call looks again: a font installed while the
// program runs is found at the next call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/expected.h"

namespace velmaro::fileviewer {

struct SystemFont {
  std::string path;  // the folder joined with the name, not resolved
  std::string name;  // the file's base name
};

// The first usable candidate, or "未找到可用的系统字体（" + every candidate's reason + "）".
// With WINDIR set the candidates are the Windows fonts in "$WINDIR/Fonts"; otherwise the
// Chinese fonts of the Debian packages.
Expected<SystemFont> find_system_font();

// {available, name, path, size, reason}, in this order.
nlohmann::ordered_json fv_system_font_info();

// The font's bytes; the lookup's reason when there is none.
Expected<std::vector<uint8_t>> fv_read_system_font();

}  // namespace velmaro::fileviewer
