#pragma once

#include <QListView>
#include <QStringList>

class QStringListModel;

// A list of captions whose rows act as buttons, all of one height. A row is triggered by a
// click, by letting go of Enter or Space pressed on the current row, or by an assistive
// technology's press; it shows pressed while the mouse button or the key is held on it, until
// it is let go, the list loses the focus (to a modal box or another window) or is hidden. The
// list takes focus only while it has rows, so Tab passes an empty one by. Assistive
// technologies are told of the focus on a row only by the list that has the keyboard focus.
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
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static constexpr int kMouseButton = 0; // holds a row in place of a key

    // Holds row down by key, or by the left mouse button, until it is let go.
    void Hold(int row, int key);
    // The held row comes up without being triggered.
    void LetUp();
    void ShowPressed(int row);
    // Tells assistive technologies that the current row has the focus.
    void ReportFocus();

    QStringListModel* const m_model;
    int m_heldRow = -1; // where a press went down, while it is held
    int m_heldKey = kMouseButton;
    int m_pressedRow = -1;
    bool m_focusReportDue = false; // the list has the focus, its row not yet reported
};
