#pragma once

#include "win_types.h"

// The device erases in 4 KB sectors at the bottom of its flash and around its top boot area,
// and in 64 KB blocks elsewhere.
inline DWORD EraseBlockSize(DWORD address) {
    constexpr DWORD small = 0x1000;
    constexpr DWORD large = 0x10000;
    if (address < 0x10000) {
        return small;
    }
    if (address < 0x1EF000) {
        return large;
    }
    if (address < 0x200000) {
        return small;
    }
    return large;
}
