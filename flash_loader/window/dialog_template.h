#pragma once

#include "win_types.h"

#include <span>

// A dialog described the way a resource script describes it: controls in
// template order (which is also the tab order), positions in dialog units.

enum class ControlClass { Edit, Button, ComboBox, Progress, Static };

// Style bits that the templates use.
enum ControlStyle : DWORD {
    WS_TABSTOP = 1u << 0,
    WS_DISABLED = 1u << 1,
    WS_GROUP = 1u << 2,
    WS_BORDER = 1u << 3,
    WS_VSCROLL = 1u << 4,
    ES_READONLY = 1u << 5,
    ES_AUTOHSCROLL = 1u << 6,
    BS_PUSHBUTTON = 1u << 7,
    BS_DEFPUSHBUTTON = 1u << 8,
    BS_AUTOCHECKBOX = 1u << 9,
    BS_GROUPBOX = 1u << 10,
    CBS_DROPDOWNLIST = 1u << 11,
    PBS_SMOOTH = 1u << 12,
    SS_ICON = 1u << 13,
    SS_NOPREFIX = 1u << 14,
};

// Id of a control that the code never addresses.
inline constexpr int IDC_STATIC = -1;
// Ids of the buttons that end a dialog, and of the commands they send.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

struct ControlTemplate {
    int id;
    ControlClass controlClass;
    const char* caption; // UTF-8
    DWORD style;
    int x, y, cx, cy;
};

struct DialogTemplate {
    int id;
    const char* caption; // UTF-8
    const char* fontFace;
    int pointSize;
    int cx, cy;
    std::span<const ControlTemplate> controls;
};
