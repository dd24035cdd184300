/*
 * Holds the two dialogs as constant tables and looks up a string and an icon by resource id. A
 * table row gives a control's id, class, text and style, then its x, y, width and height; a
 * DialogTemplate joins the rows to the dialog's id, caption, font and size. Pictures are named by
 * Qt resource paths, which must match those in the program's resources.
 */
#include "resources/resources.h"

#include "resources/resource.h"

namespace {

// A combo box's height of 73 includes its dropped-down list, as in Win32 templates: counted as the
// closed box, the model box at y 41 would reach 114, over the progress bar at 93. The program and
// read buttons start disabled.
constexpr ControlTemplate LoaderControls[] = {
    {IDC_EDIT_PATH, ControlClass::Edit, "", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 14, 17, 167,
     14},
    {IDC_BUTTON_OPEN, ControlClass::Button, "打 开", BS_PUSHBUTTON | WS_TABSTOP, 188, 17, 32, 14},
    {IDC_COMBO_MODEL, ControlClass::ComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 14,
     41, 35, 73},
    {IDC_BUTTON_PROGRAM, ControlClass::Button, "烧 写", BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP,
     110, 40, 32, 14},
    {IDC_BUTTON_READ, ControlClass::Button, "读 取", BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 149,
     40, 32, 14},
    {IDC_BUTTON_RESET, ControlClass::Button, "复 位", BS_PUSHBUTTON | WS_TABSTOP, 188, 40, 32, 14},
    {IDC_PROGRESS, ControlClass::Progress, "Progress1", PBS_SMOOTH | WS_BORDER, 7, 93, 221, 14},
    {IDC_EDIT_STATUS, ControlClass::Edit, "", ES_READONLY | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP,
     7, 111, 221, 14},
    {IDC_STATIC, ControlClass::Button, "", BS_GROUPBOX, 7, 5, 221, 57},
    {IDC_COMBO_PORT, ControlClass::ComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 14, 68,
     35, 73},
    {IDC_CHECK_DTR, ControlClass::Button, "DTR", BS_AUTOCHECKBOX | WS_TABSTOP, 56, 70, 32, 10},
    {IDC_CHECK_RTS, ControlClass::Button, "RTS", BS_AUTOCHECKBOX | WS_TABSTOP, 89, 70, 32, 10},
    {IDC_STATIC, ControlClass::Button, "", BS_GROUPBOX, 7, 57, 221, 31},
    {IDC_COMBO_REGION, ControlClass::ComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 56,
     41, 47, 73},
};

// With SS_ICON the text is the picture's path, not a caption.
constexpr ControlTemplate AboutControls[] = {
    {IDC_STATIC, ControlClass::Static, ":/pelmora/pelmora32.png", SS_ICON, 11, 17, 20, 20},
    {IDC_STATIC, ControlClass::Static, "Pelmora 1.0 版", SS_NOPREFIX | WS_GROUP, 40, 10, 119, 8},
    {IDOK, ControlClass::Button, "确定", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 178, 7, 50, 14},
};

} // namespace

// A const at namespace scope is local to its file by default; the extern declaration in the
// included header is what lets other files link to it.
const DialogTemplate g_loaderDialogTemplate = {IDD_PELMORA_DIALOG, "Pelmora", "宋体", 11, 235, 137,
                                               LoaderControls};

const DialogTemplate g_aboutDialogTemplate = {IDD_ABOUTBOX, "关于 Pelmora", "宋体", 9, 235,
                                              55,           AboutControls};

QString LoadString(UINT nID) {
    if (nID == IDS_ABOUTBOX) {
        // The & makes A the entry's mnemonic.
        return QStringLiteral("关于 Pelmora(&A)...");
    }
    return {};
}

// An id other than IDR_MAINFRAME gives a null icon.
QIcon LoadIcon(int nIDResource) {
    QIcon icon;
    if (nIDResource == IDR_MAINFRAME) {
        icon.addFile(":/pelmora/pelmora16.png", {16, 16});
        icon.addFile(":/pelmora/pelmora32.png", {32, 32});
    }
    return icon;
}
