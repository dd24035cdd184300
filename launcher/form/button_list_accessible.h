#pragma once

#include <QAccessibleWidget>
#include <QHash>

class ButtonList;

// What assistive technologies see of a ButtonList: a list whose children are its rows, each
// named by its caption and pressed by its default action, as a button is.
class ButtonListAccessible : public QAccessibleWidget {
public:
    explicit ButtonListAccessible(ButtonList* list);
    ~ButtonListAccessible() override;

    // For QAccessible::installFactory.
    static QAccessibleInterface* Factory(const QString& className, QObject* object);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    ButtonList* List() const;

    // Made when first asked for. A row stands for its place in the list, whatever caption the
    // list shows there now, so it outlives new captions, even those its own press brings.
    mutable QHash<int, QAccessible::Id> m_rows;
};
