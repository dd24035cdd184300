#pragma once

#include <QListView>
#include <QStringList>

class QStringListModel;

// A list of captions whose rows act as buttons, all of one height. A row is triggered by a
// click, by Enter or Space while it is the current row, or by an assistive technology's press;
// it shows pressed while the mouse button is held on it. The list takes focus only while it
// has rows, so Tab passes an empty one by.
class ButtonList : public QListView {
    Q_OBJECT

public:
    ButtonList(const QString& objectName, int rowHeight, QWidget* parent);

    // Replaces the rows; currentRow is where the keyboard starts in them.
    void SetCaptions(const QStringList& captions, int currentRow);
    QString Caption(int row) const;
    int RowCount() const;

    // The row drawn pressed, -1 while none is.
    int PressedRow() const { return m_pressedRow; }

    // Triggers a row as a click on it would.
    void Trigger(int row);

signals:
    void Triggered(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowPressed(int row);

    QStringListModel* const m_model;
    int m_heldRow = -1; // where the left mouse button went down, while it is held
    int m_pressedRow = -1;
};
