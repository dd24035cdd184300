#pragma once

#include "win_types.h"

// Dialog templates, strings and the icon.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr UINT IDS_ABOUTBOX = 101;
inline constexpr int IDD_PELMORA_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;

// Controls of the main dialog.
inline constexpr int IDC_EDIT_PATH = 1000;
inline constexpr int IDC_BUTTON_OPEN = 1001;
inline constexpr int IDC_BUTTON_RESET = 1002;
inline constexpr int IDC_BUTTON_PROGRAM = 1003;
inline constexpr int IDC_BUTTON_READ = 1004;
inline constexpr int IDC_PROGRESS = 1006;
inline constexpr int IDC_EDIT_STATUS = 1007;
inline constexpr int IDC_COMBO_MODEL = 1009;
inline constexpr int IDC_COMBO_PORT = 1010;
inline constexpr int IDC_COMBO_REGION = 1011;
inline constexpr int IDC_CHECK_DTR = 1012;
inline constexpr int IDC_CHECK_RTS = 1013;

// The about entry of the system menu.
inline constexpr UINT IDM_ABOUTBOX = 0x0010;
