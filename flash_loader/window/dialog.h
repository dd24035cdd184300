#pragma once

#include "win_types.h"
#include "window/cwnd.h"
#include "window/data_exchange.h"
#include "window/dialog_template.h"
#include "window/dialog_units.h"
#include "window/sys_menu.h"

#include <QDialog>

#include <map>

// Result of a message handler.
using LRESULT = LPARAM;

// Notification codes of a control's command.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT CBN_SELCHANGE = 1;

// A dialog built from a template: fixed size, controls addressed by id,
// commands from the controls routed to OnCommand, data exchange, the system
// menu, and the keyboard of a dialog: Enter on a push button clicks it,
// Enter elsewhere is IDOK, Esc and the close box are IDCANCEL.
class CDialog : public QDialog {
public:
    explicit CDialog(const DialogTemplate& dialogTemplate, QWidget* pParentWnd = nullptr);
    ~CDialog() override;

    // Creates the window, runs OnInitDialog and the modal loop; returns how
    // the dialog ended: IDOK or IDCANCEL.
    int DoModal();
    // The same without the modal loop: the window is shown and stays open.
    void Create();

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Null for an id the template does not have.
    CWnd* GetDlgItem(int nID);
    // The caption; from any thread.
    void SetWindowText(const QString& text);
    QString GetWindowText() const;
    CMenu* GetSystemMenu(BOOL bRevert);
    BOOL IsIconic() const;
    void EndDialog(int nResult);
    DialogBaseUnits GetBaseUnits() const { return m_baseUnits; }

protected:
    // Runs the first data exchange towards the controls; TRUE gives the
    // focus to the first control of the tab order.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnCommand(UINT nCode, int nID);
    // SC_CLOSE ends the dialog as IDCANCEL; other commands do nothing here.
    virtual void OnSysCommand(UINT nID, LPARAM lParam);
    virtual void OnOK();
    virtual void OnCancel();

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void InitWindow();
    void CreateWindowFromTemplate();
    QWidget* CreateControl(const ControlTemplate& control);

    const DialogTemplate& m_template;
    DialogBaseUnits m_baseUnits;
    std::map<int, CWnd> m_items;
    CMenu m_sysMenu;
    bool m_bCreated = false;
};
