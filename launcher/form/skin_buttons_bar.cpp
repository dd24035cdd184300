#include "form/skin_buttons_bar.h"

#include <QListView>
#include <QStringListModel>

#include <algorithm>
#include <utility>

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

QListView* MakeButtonList(const char* objectName, QWidget* parent) {
    auto* list = new QListView(parent);
    list->setObjectName(objectName);
    list->setUniformItemSizes(true); // rows are laid out without asking each one for its size
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

struct HeaderRows {
    int top;
    int bottom;
};

// How many header rows fit above and below the open group's tools: all of them while there is
// room, otherwise as many as fit beside one whole tool button, shared between the two sides.
HeaderRows FitHeaderRows(int height, int topCount, int bottomCount, bool hasTools) {
    const int room = height - (hasTools ? TbsSkinButtonsBar::kItemHeight : 0);
    const int rows = std::max(room / TbsSkinButtonsBar::kHeaderHeight, 0);
    if (topCount + bottomCount <= rows) {
        return {topCount, bottomCount};
    }
    // The open group's header comes first; the rest is halved unless one side needs less.
    const int top = std::min(topCount, std::max({1, (rows + 1) / 2, rows - bottomCount}));
    return {top, std::clamp(rows - top, 0, bottomCount)};
}

} // namespace

TbsSkinButtonsBar::TbsSkinButtonsBar(QWidget* parent)
    : QFrame(parent), TopHeaders(MakeButtonList("SectionHeaders", this)),
      Items(MakeButtonList("SectionItems", this)),
      BottomHeaders(MakeButtonList("SectionHeaders", this)),
      m_topModel(new ButtonRows(kHeaderHeight, this)),
      m_itemsModel(new ButtonRows(kItemHeight, this)),
      m_bottomModel(new ButtonRows(kHeaderHeight, this)) {
    TopHeaders->setModel(m_topModel);
    Items->setModel(m_itemsModel);
    BottomHeaders->setModel(m_bottomModel);
    connect(TopHeaders, &QListView::clicked, this,
            [this](const QModelIndex& index) { SetSectionIndex(index.row()); });
    connect(BottomHeaders, &QListView::clicked, this, [this](const QModelIndex& index) {
        SetSectionIndex(m_sectionIndex + 1 + index.row());
    });
    connect(Items, &QListView::clicked, this,
            [this](const QModelIndex& index) { emit ItemClick(index.row()); });
}

void TbsSkinButtonsBar::SetSections(QList<TbsButtonBarSection> sections) {
    m_sections = std::move(sections);
    m_captions.clear();
    m_captions.reserve(m_sections.size());
    for (const TbsButtonBarSection& section : m_sections) {
        m_captions.append(section.Text);
    }
    m_sectionIndex = m_sections.isEmpty() ? -1 : 0;
    ShowSections();
}

void TbsSkinButtonsBar::SetSectionIndex(int index) {
    if (index < 0 || index >= m_sections.size() || index == m_sectionIndex) {
        return;
    }
    m_sectionIndex = index;
    ShowSections();
}

void TbsSkinButtonsBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    LayoutParts();
}

void TbsSkinButtonsBar::ShowSections() {
    const qsizetype split = m_sectionIndex + 1;
    m_topModel->setStringList(m_captions.first(split));
    m_bottomModel->setStringList(m_captions.sliced(split));
    m_itemsModel->setStringList(m_sectionIndex < 0 ? QStringList()
                                                   : m_sections[m_sectionIndex].Items);
    Items->scrollToTop();
    // The open group's header is drawn as the selected one.
    if (m_sectionIndex >= 0) {
        TopHeaders->selectionModel()->select(m_topModel->index(m_sectionIndex),
                                             QItemSelectionModel::ClearAndSelect);
    }
    LayoutParts();
}

void TbsSkinButtonsBar::LayoutParts() {
    const QRect area = contentsRect();
    const HeaderRows rows = FitHeaderRows(area.height(), m_topModel->rowCount(),
                                          m_bottomModel->rowCount(), m_itemsModel->rowCount() > 0);
    const int topHeight = rows.top * kHeaderHeight;
    const int bottomHeight = rows.bottom * kHeaderHeight;
    TopHeaders->setGeometry(area.x(), area.y(), area.width(), topHeight);
    Items->setGeometry(area.x(), area.y() + topHeight, area.width(),
                       area.height() - topHeight - bottomHeight);
    BottomHeaders->setGeometry(area.x(), area.bottom() + 1 - bottomHeight, area.width(),
                               bottomHeight);
    // The open group's header stays next to its tools, and the next group's too.
    TopHeaders->scrollToBottom();
    BottomHeaders->scrollToTop();
}
