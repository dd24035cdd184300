#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class QListView;
class QStringListModel;

// One group of a buttons bar: its caption and the captions of its tools, top to bottom.
struct TbsButtonBarSection {
    QString Text;
    QStringList Items;
};

// An outlook-style bar of groups, one of them open. The headers of the open group and of the
// groups before it stand at the top, the later ones at the bottom, and the open group's tool
// buttons fill the space between. However many groups there are, the open group keeps room
// for one whole tool button; headers that do not fit above and below scroll, and so do tools.
// Headers and tools are rows of list views, drawn only where they show, so a bar of any size
// costs the same to set up.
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
    QListView* const TopHeaders;
    QListView* const Items;
    QListView* const BottomHeaders;

signals:
    // A tool button of the open group was clicked; index counts from its first tool.
    void ItemClick(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowSections();
    void LayoutParts();

    QList<TbsButtonBarSection> m_sections;
    QStringList m_captions; // of the groups, for the two header lists
    int m_sectionIndex = -1;
    QStringListModel* const m_topModel;
    QStringListModel* const m_itemsModel;
    QStringListModel* const m_bottomModel;
};
