#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class ButtonList;

// One group of a buttons bar: its caption and the captions of its tools, top to bottom.
struct TbsButtonBarSection {
    QString Text;
    QStringList Items;
};

// An outlook-style bar of groups, one of them open. The headers of the open group and of the
// groups before it stand at the top, the later ones at the bottom, and the open group's tool
// buttons fill the space between. However many groups there are, the open group's tools keep
// as much of the height as they need, up to half of it; headers that do not fit in the rest
// scroll, and so do tools. Headers and tools are rows of lists, drawn only where they show, so
// a bar of any size costs the same to set up. Tab goes from the upper headers to the tools and
// on to the lower headers; a group opened from a header with the focus keeps it on that header,
// and so does one without tools opened while the tools had the focus.
class TbsSkinButtonsBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 25;
    static constexpr int kItemHeight = 60;

    explicit TbsSkinButtonsBar(QWidget* parent = nullptr);

    // Replaces every group and opens the first one.
    void SetSections(QList<TbsButtonBarSection> sections);
    const QList<TbsButtonBarSection>& Sections() const { return m_sections; }

    // The open group, -1 while there is none.
    int SectionIndex() const { return m_sectionIndex; }
    void SetSectionIndex(int index);

    // Headers of the open group and those before it; the open group's tools; the later headers.
    ButtonList* const TopHeaders;
    ButtonList* const Items;
    ButtonList* const BottomHeaders;

signals:
    // A tool button of the open group was clicked; index counts from its first tool.
    void ItemClick(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Opens a group whose header was triggered.
    void OpenFromHeader(int index);
    void ShowSections();
    void LayoutParts();

    QList<TbsButtonBarSection> m_sections;
    QStringList m_captions; // of the groups, for the two header lists
    int m_sectionIndex = -1;
};
