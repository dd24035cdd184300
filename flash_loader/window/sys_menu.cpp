/*
 * Fills a QMenu whose items report their command ids to one callback. A separator has no id and
 * reports nothing.
 */
#include "window/sys_menu.h"

#include <QAction>
#include <QMenu>

CMenu::CMenu(QWidget* owner, std::function<void(UINT)> onCommand)
    : m_pMenu(new QMenu(owner)), m_onCommand(std::move(onCommand)) {}

BOOL CMenu::AppendMenu(UINT nFlags, UINT nIDNewItem, const QString& text) {
    if (nFlags & MF_SEPARATOR) {
        m_pMenu->addSeparator();
        return TRUE;
    }
    QAction* action = m_pMenu->addAction(text);
    // The lambda keeps this, so the CMenu must not move once items are added.
    QObject::connect(action, &QAction::triggered, m_pMenu,
                     [this, nIDNewItem] { m_onCommand(nIDNewItem); });
    return TRUE;
}
