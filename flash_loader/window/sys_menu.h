#pragma once

#include "win_types.h"

#include <QString>

#include <functional>

class QMenu;
class QWidget;

// Flags of AppendMenu.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// System commands; the low four bits are free for the system's own use.
inline constexpr UINT SC_CLOSE = 0xF060;

// The window's system menu. The window system gives a program none of its
// own, so this one opens as a context menu of the dialog; each item sends its
// command id to the dialog's system-command handler.
class CMenu {
public:
    CMenu(QWidget* owner, std::function<void(UINT)> onCommand);

    BOOL AppendMenu(UINT nFlags, UINT nIDNewItem = 0, const QString& text = {});
    QMenu* GetMenu() const { return m_pMenu; }

private:
    QMenu* m_pMenu; // owned by the dialog
    std::function<void(UINT)> m_onCommand;
};
