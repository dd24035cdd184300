/*
 * Builds the launcher's fixed-size window from a tool bar, a list of tools in groups and a label,
 * and starts the tool that is clicked. The groups and captions come from an INI file named after
 * the executable; a tool's path is looked up there only on the click. A start moves the process's
 * current directory to the tool's folder and then back to the launcher's. The label shows the last
 * path started and is also the only record of it, which the open-folder button reads back.
 */
#include "form/main_form.h"

#include "form/skin_buttons_bar.h"
#include "paths/file_paths.h"
#include "shell/shell.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace {

// The window's layout, top to bottom; every part is as wide as the window.
constexpr int kClientWidth = 308;
constexpr int kToolBarHeight = 121;
constexpr int kToolListHeight = 455;
constexpr int kStatusBarHeight = 32;
// 121 + 455 + 32 = 608: the three parts fill the window exactly, as long as the layout has no
// margins or spacing.
constexpr int kClientHeight = kToolBarHeight + kToolListHeight + kStatusBarHeight;

constexpr int kToolBarImageSize = 64;
constexpr int kFontPixelHeight = 12;

// A fixed frame with a system menu and a minimise box, but no maximise box.
constexpr Qt::WindowFlags kBorderIcons = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

} // namespace

Tmain_Form::Tmain_Form(QString exeName, Shell& shell, QWidget* parent)
    : QWidget(parent, kBorderIcons), bsSkinToolBarEx1(new QToolBar(this)),
      ToolList(new TbsSkinButtonsBar(this)), DirName(new QLabel(this)), bsSkinData1(*this),
      m_exeName(std::move(exeName)), m_shell(shell) {
    setObjectName("main_Form");
    setWindowTitle(QStringLiteral("Ostrevan-Halvesten"));
    setFixedSize(kClientWidth, kClientHeight);
    QFont font({QStringLiteral("宋体"), QStringLiteral("SimSun")});
    // Set in pixels, like the layout, so that the text keeps its proportion to the fixed parts on
    // screens of other resolutions.
    font.setPixelSize(kFontPixelHeight);
    setFont(font);

    BuildToolBar();

    ToolList->setObjectName("ToolList");
    ToolList->setFixedHeight(kToolListHeight);
    ToolList->setFrameShape(QFrame::StyledPanel);
    // The list reports a position within the open group, which is turned into the caption, the key
    // under which the INI file holds the path.
    connect(ToolList, &TbsSkinButtonsBar::ItemClick, this, [this](int item) {
        RunProExecute(ToolList->Sections()[ToolList->SectionIndex()].Items[item]);
    });

    DirName->setObjectName("DirName");
    DirName->setFixedHeight(kStatusBarHeight);
    // Without this a path that looks like markup would be rendered as rich text.
    DirName->setTextFormat(Qt::PlainText);
    // A long path is cut off at the window's edge rather than widening the window.
    DirName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bsSkinToolBarEx1);
    layout->addWidget(ToolList);
    layout->addWidget(DirName);

    // Skinned once every component exists, so that each takes its sizes from the skin.
    bsSkinData1.SetSkinIndex(0);
    // Needs the fixed size set above. In a free area of 1920 by 1040 at the origin, the centres
    // (959, 519) and (153, 303) put the corner at (806, 216).
    move(screen()->availableGeometry().center() - rect().center());
    FormCreate();
}

Tmain_Form::~Tmain_Form() {
    FormDestroy();
}

void Tmain_Form::BuildToolBar() {
    bsSkinToolBarEx1->setObjectName("bsSkinToolBarEx1");
    bsSkinToolBarEx1->setFixedHeight(kToolBarHeight);
    bsSkinToolBarEx1->setMovable(false);
    bsSkinToolBarEx1->setIconSize({kToolBarImageSize, kToolBarImageSize});

    QIcon openDirImage(QStringLiteral(":/skins/images/open_dir.png"));
    // The second image is for the active mode, which a tool button takes on while the pointer is
    // over it.
    openDirImage.addFile(QStringLiteral(":/skins/images/open_dir_active.png"), {}, QIcon::Active);
    QAction* item0 = bsSkinToolBarEx1->addAction(openDirImage, QStringLiteral("打开工具目录"));
    connect(item0, &QAction::triggered, this, &Tmain_Form::bsSkinToolBarEx1Items0Click);

    // Keeps a gap of one image between the two actions, which is why the next one is named item2.
    auto* emptySlot = new QWidget(bsSkinToolBarEx1);
    emptySlot->setFixedSize(kToolBarImageSize, kToolBarImageSize);
    bsSkinToolBarEx1->addWidget(emptySlot);

    QAction* item2 = bsSkinToolBarEx1->addAction(
        QIcon(QStringLiteral(":/skins/images/change_skin.png")), QStringLiteral("换肤"));
    connect(item2, &QAction::triggered, this, &Tmain_Form::bsSkinToolBarEx1Items1Click);
}

void Tmain_Form::FormCreate() {
    // Stays open after the list is filled, for RunProExecute() reads from it at each click.
    ToolIni = std::make_unique<TIniFile>(ChangeFileExt(m_exeName, QStringLiteral(".ini")));
    // One reading of the file gives every group and tool.
    QList<TbsButtonBarSection> sections;
    for (IniSection& section : ToolIni->ReadSectionsAndKeys()) {
        // Only names and keys are moved into the list; the values, the paths, are not needed to
        // show it.
        sections.append({std::move(section.name), std::move(section.keys)});
    }
    ToolList->SetSections(std::move(sections));
}

void Tmain_Form::FormDestroy() {
    ToolIni.reset();
}

// Each step that fails ends the run. The label takes the new path only after both directory
// changes have succeeded.
void Tmain_Form::RunProExecute(const QString& toolCaption) {
    // Only the open group's tools can be clicked, so the open group is the tool's group.
    const QString section = ToolList->Sections()[ToolList->SectionIndex()].Text;
    const QString fullPath = ExpandFileName(ToolIni->ReadString(section, toolCaption, {}));
    if (!FileExists(fullPath)) {
        // Cleared before the modal box opens, so the previous tool's path is gone while the
        // message shows and the open-folder button does not go to its folder afterwards.
        DirName->clear();
        ShowToolNotFound();
        return;
    }
    // The tool inherits the current directory, so it starts in its own folder.
    if (!ChangeDir(ExtractFileDir(fullPath))) {
        // ChangeDir() has already told the user, and the label still names the previous tool.
        return;
    }
    m_shell.Open(fullPath);
    // The current directory belongs to the whole process, so without this step the launcher would
    // stay in the tool's folder.
    if (!ChangeDir(ExtractFileDir(m_exeName))) {
        return;
    }
    DirName->setText(fullPath);
}

void Tmain_Form::OpenDirExecute() {
    const QString lastTool = DirName->text();
    // Asked again here, since the file may have been removed after its start.
    if (FileExists(lastTool)) {
        m_shell.Explore(ExtractFileDir(lastTool));
    }
}

void Tmain_Form::bsSkinToolBarEx1Items0Click() {
    OpenDirExecute();
}

void Tmain_Form::bsSkinToolBarEx1Items1Click() {
    const int index = bsSkinData1.SkinIndex();
    // Steps through the skins 0, 1, 2 and back to 0; an index outside these also leads to 0.
    bsSkinData1.SetSkinIndex(index == 0 ? 1 : index == 1 ? 2 : 0);
}

// Returns true on success. On failure the error box is shown and closed before the return, so a
// caller has only to stop.
bool Tmain_Form::ChangeDir(const QString& dir) {
    const std::error_code error = ChDir(dir);
    if (error) {
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                        InOutErrorText(error) + u'.', QMessageBox::Ok, this);
        box.exec();
    }
    return !error;
}

void Tmain_Form::ShowToolNotFound() {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                    QStringLiteral("工具未找到，请与Halvesten联系"), QMessageBox::Ok, this);
    box.exec();
}
