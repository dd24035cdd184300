/*
 * Presents a ButtonList to assistive technologies as a list whose children stand for its rows.
 * Factory wraps the widget, and child() makes a row's interface when it is first asked for,
 * registers it with QAccessible and keeps the id in m_rows, where later calls and the destructor
 * find it. Lookups by point or by focus end in child() too, so a row has one interface however it
 * is reached. Rows store a place, not a caption, and read text, geometry and state from the list
 * at the time of asking.
 */
#include "form/button_list_accessible.h"

#include "form/button_list.h"

#include <QPointer>

namespace {

// One row of a ButtonList.
class ButtonRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ButtonRowAccessible(ButtonList* list, int row) : m_list(list), m_row(row) {}

    int Row() const { return m_row; }
    const ButtonList* List() const { return m_list; }

    // The row is checked afresh at each call: with 8 captions cut to 3, row 5 turns invalid, and
    // it is valid again once the list has at least 6.
    bool isValid() const override { return m_list && m_row < m_list->RowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_list);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text type) const override {
        return type == QAccessible::Name && isValid() ? m_list->Caption(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // visualRect() answers in viewport coordinates, while accessibility wants screen ones,
        // hence the mapping of the corner.
        const QRect row = m_list->visualRect(m_list->model()->index(m_row, 0));
        return {m_list->viewport()->mapToGlobal(row.topLeft()), row.size()};
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QModelIndex index = m_list->model()->index(m_row, 0);
        state.focusable = true;
        state.focused = m_list->hasFocus() && m_list->currentIndex() == index;
        state.selected = m_list->selectionModel()->isSelected(index);
        // Follows the drawn look, so a row held by the mouse reads as not pressed while the
        // pointer is off it.
        state.pressed = m_list->PressedRow() == m_row;
        state.offscreen = !m_list->viewport()->rect().intersects(m_list->visualRect(index));
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast must come before the change to void*: the action interface is the second base,
        // and its address differs from that of the first.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // The first action is the default one.
    QStringList actionNames() const override { return {pressAction()}; }
    // The queued call has the list as its context, so it is dropped if the list is destroyed
    // first. Should the rows shrink meanwhile, Trigger() checks the number again.
    void doAction(const QString& actionName) override {
        if (actionName != pressAction() || !isValid()) {
            return;
        }
        // As a push button's, the press returns at once and the row is triggered from the event
        // loop: a modal box the row opens would hold the caller until the box is closed.
        QMetaObject::invokeMethod(
            m_list, [list = m_list.data(), row = m_row] { list->Trigger(row); },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Becomes null when the list is destroyed, which the checks above rely on.
    const QPointer<ButtonList> m_list;
    const int m_row;
};

} // namespace

ButtonListAccessible::ButtonListAccessible(ButtonList* list)
    : QAccessibleWidget(list, QAccessible::List) {}

// The rows have no QObject whose end would remove them from QAccessible, so they are deleted here
// by id.
ButtonListAccessible::~ButtonListAccessible() {
    for (const QAccessible::Id id : std::as_const(m_rows)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

QAccessibleInterface* ButtonListAccessible::Factory(const QString& className, QObject* object) {
    auto* list = qobject_cast<ButtonList*>(object);
    // Qt asks with the object's class name and then those of its base classes; a subclass is
    // therefore answered only when the search reaches ButtonList.
    return list != nullptr && className == QLatin1String(ButtonList::staticMetaObject.className())
               ? new ButtonListAccessible(list)
               : nullptr;
}

ButtonList* ButtonListAccessible::List() const {
    return static_cast<ButtonList*>(widget());
}

int ButtonListAccessible::childCount() const {
    return List()->RowCount();
}

QAccessibleInterface* ButtonListAccessible::child(int index) const {
    // Comes before the lookup because m_rows keeps entries for places the list no longer has.
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    if (const auto found = m_rows.constFind(index); found != m_rows.cend()) {
        return QAccessible::accessibleInterface(*found);
    }
    auto* row = new ButtonRowAccessible(List(), index);
    // Registration hands the interface to QAccessible, so only its id is kept here.
    m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int ButtonListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* row = dynamic_cast<const ButtonRowAccessible*>(child);
    return row != nullptr && row->List() == List() && row->isValid() ? row->Row() : -1;
}

QAccessibleInterface* ButtonListAccessible::childAt(int x, int y) const {
    const QPoint inside = List()->viewport()->mapFromGlobal(QPoint(x, y));
    // Rows scrolled out of view still have places beyond the viewport's edges; a point out there
    // must not find them.
    if (!List()->viewport()->rect().contains(inside)) {
        return nullptr;
    }
    const QModelIndex index = List()->indexAt(inside);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* ButtonListAccessible::focusChild() const {
    // With no current row, row() is -1 and child() returns null.
    return List()->hasFocus() ? child(List()->currentIndex().row()) : nullptr;
}
