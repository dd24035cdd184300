#include "form/skin_buttons_bar.h"

#include "form/button_list.h"

#include <algorithm>
#include <utility>

namespace {

struct HeaderRows {
    int top;
    int bottom;
};

// How many header rows fit above and below the open group's tools. The tools keep what they
// need, up to half the height; the headers take whole rows of the rest, all of them while
// there is room, otherwise shared between the two sides.
HeaderRows FitHeaderRows(int height, int topCount, int bottomCount, int toolCount) {
    const qint64 toolsNeed = qint64(toolCount) * TbsSkinButtonsBar::kItemHeight;
    const int toolsRoom = int(std::min<qint64>(toolsNeed, (height + 1) / 2));
    const int rows = std::max((height - toolsRoom) / TbsSkinButtonsBar::kHeaderHeight, 0);
    if (topCount + bottomCount <= rows) {
        return {topCount, bottomCount};
    }
    // The open group's header comes first; the rest is halved unless one side needs less.
    const int top = std::min(topCount, std::max({1, (rows + 1) / 2, rows - bottomCount}));
    return {top, std::clamp(rows - top, 0, bottomCount)};
}

} // namespace

TbsSkinButtonsBar::TbsSkinButtonsBar(QWidget* parent)
    : QFrame(parent), TopHeaders(new ButtonList("SectionHeaders", kHeaderHeight, this)),
      Items(new ButtonList("SectionItems", kItemHeight, this)),
      BottomHeaders(new ButtonList("SectionHeaders", kHeaderHeight, this)) {
    // What each list holds, for screen readers.
    TopHeaders->setAccessibleName(QStringLiteral("上方的工具组"));
    Items->setAccessibleName(QStringLiteral("本组工具"));
    BottomHeaders->setAccessibleName(QStringLiteral("下方的工具组"));
    connect(TopHeaders, &ButtonList::Triggered, this, &TbsSkinButtonsBar::OpenFromHeader);
    connect(BottomHeaders, &ButtonList::Triggered, this,
            [this](int row) { OpenFromHeader(m_sectionIndex + 1 + row); });
    connect(Items, &ButtonList::Triggered, this, &TbsSkinButtonsBar::ItemClick);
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

void TbsSkinButtonsBar::OpenFromHeader(int index) {
    // A header below the open group moves up when its group opens; the focus goes with it. So it
    // does from the tools when a screen reader opens a group without tools. It moves first, so
    // that only the row it lands on is reported as focused.
    const bool toolsEmptied = Items->hasFocus() && m_sections[index].Items.isEmpty();
    if (TopHeaders->hasFocus() || BottomHeaders->hasFocus() || toolsEmptied) {
        TopHeaders->setFocus(Qt::OtherFocusReason);
    }
    SetSectionIndex(index);
}

void TbsSkinButtonsBar::ShowSections() {
    const qsizetype split = m_sectionIndex + 1;
    TopHeaders->SetCaptions(m_captions.first(split), m_sectionIndex);
    BottomHeaders->SetCaptions(m_captions.sliced(split), 0);
    Items->SetCaptions(m_sectionIndex < 0 ? QStringList() : m_sections[m_sectionIndex].Items, 0);
    Items->scrollToTop();
    // The open group's header is drawn as the selected one.
    if (m_sectionIndex >= 0) {
        TopHeaders->selectionModel()->select(TopHeaders->model()->index(m_sectionIndex, 0),
                                             QItemSelectionModel::ClearAndSelect);
    }
    LayoutParts();
}

void TbsSkinButtonsBar::LayoutParts() {
    const QRect area = contentsRect();
    const HeaderRows rows = FitHeaderRows(area.height(), TopHeaders->RowCount(),
                                          BottomHeaders->RowCount(), Items->RowCount());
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
