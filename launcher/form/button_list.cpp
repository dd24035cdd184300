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
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { Trigger(index.row()); });
}

void ButtonList::SetCaptions(const QStringList& captions, int currentRow) {
    m_heldRow = -1;
    m_pressedRow = -1;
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

void ButtonList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key triggers once.
        if (!event->isAutoRepeat()) {
            Trigger(currentIndex().row());
        }
        event->accept();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void ButtonList::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_heldRow = indexAt(event->position().toPoint()).row();
        ShowPressed(m_heldRow);
    }
    QListView::mousePressEvent(event);
}

void ButtonList::mouseMoveEvent(QMouseEvent* event) {
    // As a button does, the row shows pressed only while the pointer is on it.
    if (m_heldRow >= 0) {
        const bool onHeldRow = indexAt(event->position().toPoint()).row() == m_heldRow;
        ShowPressed(onHeldRow ? m_heldRow : -1);
    }
    QListView::mouseMoveEvent(event);
}

void ButtonList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_heldRow = -1;
        ShowPressed(-1);
    }
    // Last, for the click it reports may replace the rows.
    QListView::mouseReleaseEvent(event);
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
