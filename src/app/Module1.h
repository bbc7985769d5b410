#pragma once
#include <cstdint>

// The main window's last placed or moved position.
namespace Module1 {
inline std::int32_t WindowLeft = 0;
inline std::int32_t WindowTop = 0;
} // namespace Module1
