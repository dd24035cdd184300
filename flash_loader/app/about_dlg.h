#pragma once

#include "window/dialog.h"

// The about box: the icon, the name and version, and "确定".
class CAboutDlg : public CDialog {
public:
    CAboutDlg();
};
