#pragma once

#include <cstdint>

// The loader keeps the Win32 result conventions: BOOL results are 1 or 0,
// sizes and addresses are unsigned 32-bit.
using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
