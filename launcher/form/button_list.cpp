#include "form/button_list.h"

#include "form/button_list_accessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringListModel>
#include <QStyledItemDelegate>

namespace {

// Captions shown as rows of one height with centred text, as buttons are.
class ButtonRows : public QStringListModel {
public:
    ButtonRows(int rowHeight, QObject* parent) : QStringListModel(parent), m_rowHeight(rowHeight) {}

    QVariant data(const QModelIndex& index, int role) const override {
        switch (role) {
        case Qt::SizeHintRole:
            return QSize(0, m_rowHeight);
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        default:
            return QStringListModel::data(index, role);
        }
    }

private:
    const int m_rowHeight;
};

// Draws the pressed row sunken, which the skins show as ":pressed".
class PressedLook : public QStyledItemDelegate {
public:
    explicit PressedLook(ButtonList& list) : QStyledItemDelegate(&list), m_list(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() == m_list.PressedRow()) {
            option->state |= QStyle::State_Sunken;
        }
    }

private:
    const ButtonList& m_list;
};

} // namespace

ButtonList::ButtonList(const QString& objectName, int rowHeight, QWidget* parent)
    : QListView(parent), m_model(new ButtonRows(rowHeight, this)) {
    static const bool accessibleRows = [] {
        QAccessible::installFactory(&ButtonListAccessible::Factory);
        return true;
    }();
    Q_UNUSED(accessibleRows);

    setObjectName(objectName);
    setModel(m_model);
    setItemDelegate(new PressedLook(*this));
    setUniformItemSizes(true); // rows are laid out without asking each one for its size
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ButtonList::SetCaptions(const QStringList& captions, int currentRow) {
    LetUp();
    m_model->setStringList(captions);
    setFocusPolicy(captions.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
    setCurrentIndex(m_model->index(currentRow));
}

QString ButtonList::Caption(int row) const {
    return m_model->data(m_model->index(row), Qt::DisplayRole).toString();
}

int ButtonList::RowCount() const {
    return m_model->rowCount();
}

void ButtonList::Trigger(int row) {
    if (row >= 0 && row < RowCount()) {
        emit Triggered(row);
    }
}

void ButtonList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Not QListView's, which reports the new current row as focused even in a list without the
    // keyboard focus.
    QAbstractItemView::currentChanged(current, previous);
    // A key held on a row lets it up when the arrows move off it, as a button held by a key comes
    // up when the focus leaves it.
    if (m_heldRow >= 0 && m_heldKey != kMouseButton && current.row() != m_heldRow) {
        LetUp();
    }
    if (hasFocus()) {
        ReportFocus();
    }
}

void ButtonList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // The list itself is reported as focused once the focus has moved; its row follows from the
    // event loop, so that the row is where a screen reader lands.
    m_focusReportDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_focusReportDue) {
                ReportFocus();
            }
        },
        Qt::QueuedConnection);
}

void ButtonList::focusOutEvent(QFocusEvent* event) {
    // What takes the focus, a modal box or another window, takes the key or the button too.
    m_focusReportDue = false;
    LetUp();
    QListView::focusOutEvent(event);
}

void ButtonList::hideEvent(QHideEvent* event) {
    // Hidden, the list may keep the focus when there is nowhere else to take it.
    LetUp();
    QListView::hideEvent(event);
}

void ButtonList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // As Space on a push button: the key presses the row and its release triggers it, so that
        // no repeat of the held key reaches a box the row opens. Repeats change nothing.
        if (!event->isAutoRepeat() && m_heldRow < 0) {
            Hold(currentIndex().row(), event->key());
        }
        event->accept();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void ButtonList::keyReleaseEvent(QKeyEvent* event) {
    if (m_heldRow >= 0 && event->key() == m_heldKey) {
        if (!event->isAutoRepeat()) {
            const int row = m_heldRow;
            LetUp();
            Trigger(row);
        }
        event->accept();
        return;
    }
    QListView::keyReleaseEvent(event);
}

void ButtonList::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Hold(indexAt(event->position().toPoint()).row(), kMouseButton);
    }
    QListView::mousePressEvent(event);
}

void ButtonList::mouseMoveEvent(QMouseEvent* event) {
    // As a button does, the row shows pressed only while the pointer is on it.
    if (m_heldRow >= 0 && m_heldKey == kMouseButton) {
        const bool onHeldRow = indexAt(event->position().toPoint()).row() == m_heldRow;
        ShowPressed(onHeldRow ? m_heldRow : -1);
    }
    QListView::mouseMoveEvent(event);
}

void ButtonList::mouseReleaseEvent(QMouseEvent* event) {
    int clicked = -1;
    if (event->button() == Qt::LeftButton && m_heldRow >= 0 && m_heldKey == kMouseButton) {
        if (indexAt(event->position().toPoint()).row() == m_heldRow) {
            clicked = m_heldRow;
        }
        LetUp();
    }
    QListView::mouseReleaseEvent(event);
    // Last, for the click may replace the rows.
    if (clicked >= 0) {
        Trigger(clicked);
    }
}

void ButtonList::Hold(int row, int key) {
    m_heldRow = row;
    m_heldKey = key;
    ShowPressed(row);
}

void ButtonList::LetUp() {
    m_heldRow = -1;
    ShowPressed(-1);
}

void ButtonList::ShowPressed(int row) {
    if (row == m_pressedRow) {
        return;
    }
    const int before = m_pressedRow;
    m_pressedRow = row;
    for (const int changed : {before, row}) {
        if (changed >= 0) {
            update(m_model->index(changed));
        }
    }
}

void ButtonList::ReportFocus() {
    m_focusReportDue = false;
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid()) {
        return;
    }
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(current.row());
    QAccessible::updateAccessibility(&focus);
}
