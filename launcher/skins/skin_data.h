#pragma once

class QWidget;

// The active built-in skin of a window: one of three style sheets shipped with the program.
// Setting another skin redraws the window and every window it owns at once.
class TSkinData {
public:
    static constexpr int kSkinCount = 3;

    // Starts on the first skin; nothing is drawn with it before the first SetSkinIndex.
    explicit TSkinData(QWidget& window) : m_window(window) {}

    int SkinIndex() const { return m_skinIndex; }
    void SetSkinIndex(int index);

private:
    QWidget& m_window;
    int m_skinIndex = 0;
};
