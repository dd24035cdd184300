/*
 * Turns a skin index from 0 to 2 into a style sheet resource, sets its text on the window and then
 * records the index as current.
 */
#include "skins/skin_data.h"

#include <QFile>
#include <QWidget>

namespace {

const char* const bsCompressedSkinList1[TSkinData::kSkinCount] = {
    ":/skins/skin0.qss",
    ":/skins/skin1.qss",
    ":/skins/skin2.qss",
};

} // namespace

void TSkinData::SetSkinIndex(int index) {
    Q_ASSERT(index >= 0 && index < kSkinCount);
    QFile skin(QString::fromLatin1(bsCompressedSkinList1[index]));
    skin.open(QIODevice::ReadOnly); // built into the program, so it opens
    m_window.setStyleSheet(QString::fromUtf8(skin.readAll()));
    m_skinIndex = index;
}
