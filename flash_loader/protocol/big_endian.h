/*
 * Converts between a DWORD and four bytes, 0x12345678 being 12 34 56 78; the pointers must cover
 * four bytes.
 */
#pragma once

#include "win_types.h"

// CRCs and addresses travel most significant byte first.
inline DWORD GetBigEndian(const BYTE* in) {
    // Widened before shifting, as 0x80 << 24 would not fit an int.
    return DWORD(in[0]) << 24 | DWORD(in[1]) << 16 | DWORD(in[2]) << 8 | DWORD(in[3]);
}

inline void PutBigEndian(BYTE* out, DWORD value) {
    out[0] = static_cast<BYTE>(value >> 24);
    out[1] = static_cast<BYTE>(value >> 16);
    out[2] = static_cast<BYTE>(value >> 8);
    out[3] = static_cast<BYTE>(value);
}
