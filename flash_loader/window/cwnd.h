#pragma once

#include "win_types.h"

#include <QString>

class QComboBox;
class QProgressBar;
class QWidget;

// Result of a list operation that failed or found no selection.
inline constexpr int CB_ERR = -1;

// A control of a dialog, reached by its id. Every operation may be called from
// any thread: it is carried out on the dialog's thread, and returns once done.
class CWnd {
public:
    CWnd() = default;
    explicit CWnd(QWidget* widget) : m_pWidget(widget) {}

    // Binds the object to its control; a bound object keeps its control.
    void Attach(QWidget* widget);
    QWidget* GetSafeHwnd() const { return m_pWidget; }

    // Returns TRUE when the control was disabled before.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    void SetWindowText(const QString& text);
    QString GetWindowText() const;

protected:
    QWidget* m_pWidget = nullptr;
};

// A drop-down list; an index is the position of an entry, counted from 0.
class CComboBox : public CWnd {
public:
    // Appends an entry without changing the selection; returns its index.
    int AddString(const QString& text);
    // An index beyond the last entry leaves no selection and gives CB_ERR.
    int SetCurSel(int nSelect);
    int GetCurSel() const;
    void ResetContent();

private:
    QComboBox* Box() const;
};

// A progress bar with the range 0 to 100.
class CProgressCtrl : public CWnd {
public:
    // Returns the position before.
    int SetPos(int nPos);
    int GetPos() const;

private:
    QProgressBar* Bar() const;
};
