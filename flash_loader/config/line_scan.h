#pragma once

#include "win_types.h"

#include <string>
#include <string_view>

// The two line formats of the loader's text files, read the way the C
// library's sscanf reads them.

enum class CountScan {
    Blank,    // nothing but blanks: no field at all
    NoNumber, // the line does not begin with a number
    Number,
};

// "%d": leading blanks, an optional sign, decimal digits; the rest is ignored.
// A negative number or one above maxCount gives maxCount (the counts are
// unsigned and the tables hold maxCount entries).
CountScan ScanCount(std::string_view line, DWORD maxCount, DWORD& count);

struct RegionLine {
    std::string name;
    DWORD address = 0;
    DWORD length = 0;
};

// "%[^,], %x, %x", stricter where sscanf would leave fields unset: the line
// must give a name of 1 to maxNameBytes bytes and both numbers, each within
// 32 bits.
bool ScanRegionLine(std::string_view line, DWORD maxNameBytes, RegionLine& region);
