/*
 * Wraps Qt widgets in small objects that worker threads may use. Each operation on a widget hands
 * a lambda to CallOnThreadOf and returns after it has run, so the lambdas can capture locals by
 * reference. The widget pointer is the only state and is not owned; it must be bound before an
 * operation, because its thread is looked up first. The derived classes cast it to their widget
 * type without a check.
 */
#include "window/cwnd.h"

#include "window/ui_thread.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>

#include <algorithm>

void CWnd::Attach(QWidget* widget) {
    if (m_pWidget == nullptr) {
        m_pWidget = widget;
    }
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return CallOnThreadOf(m_pWidget, [&] {
        // Read before setEnabled changes it; isEnabled is also false while a parent is disabled.
        const BOOL wasDisabled = !m_pWidget->isEnabled();
        m_pWidget->setEnabled(bEnable != FALSE);
        return wasDisabled;
    });
}

void CWnd::SetWindowText(const QString& text) {
    CallOnThreadOf(m_pWidget, [&] {
        if (auto* edit = qobject_cast<QLineEdit*>(m_pWidget)) {
            edit->setText(text);
            // An edit control shows the start of a long text, not its end.
            edit->setCursorPosition(0);
        } else if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget)) {
            button->setText(text);
        } else if (auto* group = qobject_cast<QGroupBox*>(m_pWidget)) {
            group->setTitle(text);
        } else if (auto* label = qobject_cast<QLabel*>(m_pWidget)) {
            label->setText(text);
        } else {
            // Widgets of other kinds carry the text as their window title, where GetWindowText
            // looks for it too.
            m_pWidget->setWindowTitle(text);
        }
    });
}

QString CWnd::GetWindowText() const {
    return CallOnThreadOf(m_pWidget, [&] {
        if (auto* edit = qobject_cast<QLineEdit*>(m_pWidget)) {
            return edit->text();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget)) {
            return button->text();
        }
        if (auto* group = qobject_cast<QGroupBox*>(m_pWidget)) {
            return group->title();
        }
        if (auto* label = qobject_cast<QLabel*>(m_pWidget)) {
            return label->text();
        }
        return m_pWidget->windowTitle();
    });
}

QComboBox* CComboBox::Box() const {
    return static_cast<QComboBox*>(m_pWidget);
}

int CComboBox::AddString(const QString& text) {
    return CallOnThreadOf(m_pWidget, [&] {
        // Qt selects the first entry added to an empty list; a list box does not.
        const int selection = Box()->currentIndex();
        // With no selection the index is -1; adding to an empty list makes it 0, and the next line
        // puts -1 back.
        Box()->addItem(text);
        Box()->setCurrentIndex(selection);
        return Box()->count() - 1;
    });
}

int CComboBox::SetCurSel(int nSelect) {
    return CallOnThreadOf(m_pWidget, [&] {
        const bool valid = nSelect >= 0 && nSelect < Box()->count();
        // Index -1 clears the selection in Qt, so with two entries SetCurSel(2) deselects and
        // returns CB_ERR.
        Box()->setCurrentIndex(valid ? nSelect : -1);
        return valid ? nSelect : CB_ERR;
    });
}

int CComboBox::GetCurSel() const {
    return CallOnThreadOf(m_pWidget, [&] { return Box()->currentIndex(); });
}

void CComboBox::ResetContent() {
    CallOnThreadOf(m_pWidget, [&] { Box()->clear(); });
}

QProgressBar* CProgressCtrl::Bar() const {
    return static_cast<QProgressBar*>(m_pWidget);
}

int CProgressCtrl::SetPos(int nPos) {
    return CallOnThreadOf(m_pWidget, [&] {
        const int before = Bar()->value();
        // QProgressBar ignores a value outside its range, so 250 on a 0 to 100 bar is clamped to
        // 100 rather than dropped.
        Bar()->setValue(std::clamp(nPos, Bar()->minimum(), Bar()->maximum()));
        return before;
    });
}

int CProgressCtrl::GetPos() const {
    return CallOnThreadOf(m_pWidget, [&] { return Bar()->value(); });
}
