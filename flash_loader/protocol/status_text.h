#pragma once

#include "win_types.h"

// Status codes of the protocol's status reports (wParam StatusReport, lParam the code).
inline constexpr LPARAM StatusCommError = 0; // the link failed during the handshake
inline constexpr LPARAM StatusWaiting = 1;   // port open, waiting for the boot prompt
inline constexpr LPARAM StatusBoot1 = 2;     // second-stage loader being uploaded
inline constexpr LPARAM StatusBoot2 = 3;     // second-stage loader answered
inline constexpr LPARAM StatusReady = 4;     // both ends at the link rate
inline constexpr LPARAM StatusBaudError = 5; // the rate switch failed
inline constexpr int StatusCount = 6;

// The texts shown for the status codes, UTF-8, indexed by code.
extern const char* const g_statusText[StatusCount];
