/*
 * Reads count lines and region lines from the front of a string view, cutting off each part once
 * it is read. ScanRegionLine splits off the name and leaves both numbers to ScanHex; ScanCount
 * reads its decimal number itself. Results are stored only on success, so a caller's earlier
 * values survive a line that is refused.
 */
#include "config/line_scan.h"

#include <cstdint>

namespace {

// The blanks that scanf skips.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SkipBlanks(std::string_view& s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
}

// Returns true only for '-'; a '+' is consumed and gives false, just like no sign.
bool TakeSign(std::string_view& s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        const bool negative = s.front() == '-';
        s.remove_prefix(1);
        return negative;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%x": blanks, an optional sign, an optional 0x prefix, hex digits.
bool ScanHex(std::string_view& s, DWORD& value) {
    SkipBlanks(s);
    const bool negative = TakeSign(s);
    // The prefix counts only if a hex digit follows. A bare "0x" reads as 0 and leaves the "x"
    // behind.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigit(s[2]) >= 0) {
        s.remove_prefix(2);
    }
    std::uint64_t number = 0;
    bool any = false;
    while (!s.empty() && HexDigit(s.front()) >= 0) {
        number = number * 16 + HexDigit(s.front());
        // Tested after each digit, so the 64-bit number can't wrap however long the digits run.
        if (number > UINT32_MAX) {
            return false;
        }
        any = true;
        s.remove_prefix(1);
    }
    if (!any) {
        return false;
    }
    // scanf negates in the unsigned type.
    value = negative ? DWORD(0) - DWORD(number) : DWORD(number);
    return true;
}

} // namespace

// Sets count only when it returns Number, so callers set it to 0 beforehand.
CountScan ScanCount(std::string_view line, DWORD maxCount, DWORD& count) {
    SkipBlanks(line);
    if (line.empty()) {
        return CountScan::Blank;
    }
    const bool negative = TakeSign(line);
    if (line.empty() || line.front() < '0' || line.front() > '9') {
        return CountScan::NoNumber;
    }
    std::uint64_t number = 0;
    while (!line.empty() && line.front() >= '0' && line.front() <= '9') {
        // Stops growing once above maxCount, which prevents overflow; the remaining digits are
        // still consumed.
        if (number <= maxCount) {
            number = number * 10 + DWORD(line.front() - '0');
        }
        line.remove_prefix(1);
    }
    // "-0" is 0, not maxCount.
    count = (negative && number != 0) || number > maxCount ? maxCount : DWORD(number);
    return CountScan::Number;
}

bool ScanRegionLine(std::string_view line, DWORD maxNameBytes, RegionLine& region) {
    const auto comma = line.find(',');
    if (comma == 0 || comma == std::string_view::npos || comma > maxNameBytes) {
        return false;
    }
    RegionLine scanned;
    scanned.name = line.substr(0, comma);
    std::string_view rest = line.substr(comma + 1);
    // The comma must follow the address directly: "r, 1000, 800" is taken, "r, 1000 , 800" is
    // refused.
    if (!ScanHex(rest, scanned.address) || rest.empty() || rest.front() != ',') {
        return false;
    }
    rest.remove_prefix(1);
    if (!ScanHex(rest, scanned.length)) {
        return false;
    }
    region = std::move(scanned);
    return true;
}
