/*
 * Builds a dialog's widgets from a template and turns Qt events into virtual command handlers.
 * DoModal and Create both go through InitWindow, which creates the controls once, calls
 * OnInitDialog and then places the focus. Clicks, list choices, Enter and Esc arrive in OnCommand,
 * the close box and the system menu in OnSysCommand; the default handlers lead to OnOK or
 * OnCancel, which end the dialog through EndDialog. The map from id to CWnd is how GetDlgItem, and
 * through it the data exchange, reaches the controls.
 */
#include "window/dialog.h"

#include "window/ui_thread.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

namespace {

// Closed height of a drop-down list; the template's height is that of the
// dropped list.
constexpr int ComboClosedHeight = 12;
// Size of the picture of an icon control, as large icons are drawn.
constexpr int IconSize = 32;

QWidget* CreateButton(const ControlTemplate& control, QWidget* parent) {
    const QString caption = QString::fromUtf8(control.caption);
    if (control.style & BS_AUTOCHECKBOX) {
        return new QCheckBox(caption, parent);
    }
    if (control.style & BS_GROUPBOX) {
        auto* group = new QGroupBox(caption, parent);
        // A group box is a frame behind its neighbours, not their parent.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        return group;
    }
    auto* button = new QPushButton(caption, parent);
    // Enter clicks the focused push button through the dialog's keyboard
    // handling, and only the template's default button is a default.
    button->setAutoDefault(false);
    button->setDefault((control.style & BS_DEFPUSHBUTTON) != 0);
    return button;
}

QWidget* CreateStatic(const ControlTemplate& control, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (control.style & SS_ICON) {
        label->setPixmap(QIcon(QString::fromUtf8(control.caption)).pixmap(IconSize));
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromUtf8(control.caption));
    }
    return label;
}

} // namespace

// The template is kept by reference and must outlive the dialog. The menu's callback runs when an
// item is triggered, after construction, so it reaches a derived class's OnSysCommand.
CDialog::CDialog(const DialogTemplate& dialogTemplate, QWidget* pParentWnd)
    : QDialog(pParentWnd), m_template(dialogTemplate), m_baseUnits{},
      m_sysMenu(this, [this](UINT nID) { OnSysCommand(nID, 0); }) {
    m_sysMenu.AppendMenu(MF_STRING, SC_CLOSE, QStringLiteral("关闭(&C)"));
}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
    InitWindow();
    return exec();
}

void CDialog::Create() {
    InitWindow();
    show();
}

void CDialog::InitWindow() {
    CreateWindowFromTemplate();
    // A FALSE result leaves the focus wherever OnInitDialog put it.
    if (!OnInitDialog()) {
        return;
    }
    for (const ControlTemplate& control : m_template.controls) {
        CWnd* item = GetDlgItem(control.id);
        if ((control.style & WS_TABSTOP) && item != nullptr && item->GetSafeHwnd()->isEnabled()) {
            item->GetSafeHwnd()->setFocus();
            return;
        }
    }
}

void CDialog::CreateWindowFromTemplate() {
    // A second DoModal or Create reuses the controls already built, though OnInitDialog runs
    // again.
    if (m_bCreated) {
        return;
    }
    m_bCreated = true;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(m_template.caption));
    setFont(DialogFont(m_template.fontFace, m_template.pointSize));
    // The font must be set first: the base units are measured from it, and the sizes and positions
    // below depend on them.
    m_baseUnits = GetDialogBaseUnits(font());
    setFixedSize(MapDialogSize({m_template.cx, m_template.cy}, m_baseUnits));

    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : m_template.controls) {
        QWidget* widget = CreateControl(control);
        if (control.style & WS_DISABLED) {
            widget->setEnabled(false);
        }
        if (control.style & WS_TABSTOP) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (previousTabStop != nullptr) {
                setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        if (control.id != IDC_STATIC) {
            // When an id repeats, emplace keeps the first control. Map entries do not move, so
            // pointers from GetDlgItem stay valid as more are added.
            m_items.emplace(control.id, CWnd(widget));
        }
    }
    // Qt stacks later children above earlier ones, so a group box listed after its neighbours
    // would otherwise cover them.
    for (QGroupBox* group : findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        group->lower();
    }

    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { m_sysMenu.GetMenu()->popup(mapToGlobal(QPoint(0, 0))); });
}

QWidget* CDialog::CreateControl(const ControlTemplate& control) {
    QRect geometry = MapDialogRect({control.x, control.y, control.cx, control.cy}, m_baseUnits);
    QWidget* widget = nullptr;
    switch (control.controlClass) {
    case ControlClass::Edit: {
        auto* edit = new QLineEdit(this);
        edit->setReadOnly((control.style & ES_READONLY) != 0);
        widget = edit;
        break;
    }
    case ControlClass::Button:
        widget = CreateButton(control, this);
        break;
    case ControlClass::ComboBox: {
        auto* box = new QComboBox(this);
        const int closed = MapDialogSize({0, ComboClosedHeight}, m_baseUnits).height();
        const int item = QFontMetrics(font()).height();
        // With a line height of 16 pixels, a template height of 92 units is 184 pixels and the
        // closed part is 24, leaving (184 - 24) / 16 = 10 visible rows; a short template still
        // gets one.
        box->setMaxVisibleItems(std::max(1, (geometry.height() - closed) / item));
        geometry.setHeight(closed);
        widget = box;
        break;
    }
    case ControlClass::Progress: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        // A new QProgressBar holds a value below its minimum, which SetPos would otherwise report
        // as the previous position.
        bar->setValue(0);
        bar->setTextVisible(false);
        widget = bar;
        break;
    }
    case ControlClass::Static:
        widget = CreateStatic(control, this);
        break;
    }
    if (qobject_cast<QGroupBox*>(widget) != nullptr) {
        // A group box draws its frame from the middle of its caption line down.
        const int captionMiddle = QFontMetrics(font()).height() / 2;
        // Only the top edge moves: with a 16-pixel line the box starts 8 pixels lower and its
        // bottom stays put.
        geometry.adjust(0, captionMiddle, 0, 0);
    }
    widget->setGeometry(geometry);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, id = control.id] { OnCommand(BN_CLICKED, id); });
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
        // The activated signal follows the user's choices, not setCurrentIndex, so filling the
        // list or selecting from code sends no command.
        connect(box, &QComboBox::activated, this,
                [this, id = control.id] { OnCommand(CBN_SELCHANGE, id); });
    }
    return widget;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    // The whole exchange runs as one call on the dialog's thread, so the control accesses inside
    // it run directly instead of being handed over one by one.
    CallOnThreadOf(this, [&] {
        CDataExchange dx{bSaveAndValidate, this};
        DoDataExchange(&dx);
    });
    return TRUE;
}

CWnd* CDialog::GetDlgItem(int nID) {
    const auto item = m_items.find(nID);
    return item == m_items.end() ? nullptr : &item->second;
}

void CDialog::SetWindowText(const QString& text) {
    CallOnThreadOf(this, [&] { setWindowTitle(text); });
}

QString CDialog::GetWindowText() const {
    return CallOnThreadOf(const_cast<CDialog*>(this), [&] { return windowTitle(); });
}

CMenu* CDialog::GetSystemMenu(BOOL) {
    return &m_sysMenu;
}

BOOL CDialog::IsIconic() const {
    return isMinimized() ? TRUE : FALSE;
}

// Calls done without a hand-over, so it belongs on the dialog's thread.
void CDialog::EndDialog(int nResult) {
    done(nResult);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnCommand(UINT, int nID) {
    if (nID == IDOK) {
        OnOK();
    } else if (nID == IDCANCEL) {
        OnCancel();
    }
}

void CDialog::OnSysCommand(UINT nID, LPARAM) {
    // The low four bits are masked off, so 0xF063 also counts as SC_CLOSE.
    if ((nID & 0xFFF0) == SC_CLOSE) {
        OnCancel();
    }
}

void CDialog::OnOK() {
    // The members are filled before the modal loop ends, so the caller of DoModal can read them.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad carries KeypadModifier, which must not count as a modifier here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            OnCommand(BN_CLICKED, IDOK);
        }
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        OnCommand(BN_CLICKED, IDCANCEL);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDialog::closeEvent(QCloseEvent* event) {
    if (!isVisible()) {
        event->accept(); // the dialog has ended already
        return;
    }
    // The close box is a system command, as on a window with a system menu.
    event->ignore();
    // With the event ignored, the window stays open unless the handler ends the dialog, so an
    // OnSysCommand override can refuse to close.
    OnSysCommand(SC_CLOSE, 0);
}

void CDialog::contextMenuEvent(QContextMenuEvent* event) {
    m_sysMenu.GetMenu()->popup(event->globalPos());
}
