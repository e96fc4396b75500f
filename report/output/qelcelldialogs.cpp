/*
 * Provides the modal dialogs that edit a picture cell and a sub-report cell, with the helpers that
 * load and save picture files. Each dialog takes the cell's present value, runs modally and writes
 * back only when accepted, so cancelling leaves the cell as it was. The picture dialog works on
 * its own copy, and showPicture must follow each change to that copy to keep the preview and the
 * save button in step. The TQelWidgetsUi methods at the end create a fresh dialog for each call.
 */
#include "qelcelldialogs.h"
#include "qelui.h"

#include "platform/filewriter.h"
#include "platform/ui.h"
#include "platform/utf8.h"
#include "qelchartform.h"
#include "report/cells/qelcellkinds.h"
#include "report/model/qelgraphic.h"
#include "report/model/qelreport.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace {

QString pictureFilter()
{
    QStringList masks;
    // The masks follow the list of registered formats: extensions png and bmp would give "*.png
    // *.bmp". The second filter entry still lets the user pick other files.
    for (const TFileFormat& f : TQELFileFormatsList::Formats())
        masks << QStringLiteral("*.") + f.Extension;
    return u8("图像文件 (") + masks.join(QLatin1Char(' ')) + u8(");;所有文件 (*)");
}

} // namespace

TQELPicEditor::TQELPicEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELPicEditor"));
    setWindowTitle(u8("插入图像"));
    resize(420, 320);
    auto* layout = new QHBoxLayout(this);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image"));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setFrameShape(QFrame::StyledPanel);
    m_image->setMinimumSize(260, 260);
    layout->addWidget(m_image, 1);
    auto* buttons = new QVBoxLayout;
    auto* load = new QPushButton(u8("装入文件..."), this);
    load->setObjectName(QStringLiteral("BtnLoad"));
    m_save = new QPushButton(u8("另存为..."), this);
    m_save->setObjectName(QStringLiteral("BtnSave"));
    auto* clear = new QPushButton(u8("清除"), this);
    clear->setObjectName(QStringLiteral("BtnClear"));
    auto* ok = new QPushButton(u8("确定&O"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(u8("取消&C"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    for (QPushButton* b : {load, m_save, clear})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The local button pointer named load hides the method, so the call has to be written with
    // this->.
    connect(load, &QPushButton::clicked, this, [this] { this->load(); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveAs(); });
    // Empties only the dialog's copy; the cell loses its picture when the dialog is accepted.
    connect(clear, &QPushButton::clicked, this, [this] {
        Picture.clear();
        showPicture();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Puts the empty starting state on screen, with the save button disabled until a picture
    // arrives.
    showPicture();
}

void TQELPicEditor::SetPicture(const TQelPicture& picture)
{
    Picture = picture;
    showPicture();
}

bool QelLoadPictureWarn(QWidget* owner, TQelPicture& picture, const QString& fileName)
{
    // Loading goes into a local picture, so a file that fails to load leaves the caller's picture
    // unchanged.
    TQelPicture loaded;
    QString why;
    if (!QelLoadPictureFile(loaded, fileName, &why)) {
        // The loader's own reason is preferred; without one, a general message names the file. The
        // owner supplies the title and must not be null.
        plat::ui::warn(owner->windowTitle(), why.isEmpty() ? u8("无法装入图像文件:") + fileName : why);
        return false;
    }
    picture = loaded;
    return true;
}

bool QelAskLoadPicture(QWidget* owner, TQelPicture& picture)
{
    const QString name = plat::ui::openFileName(owner, u8("装入文件..."), QString(), pictureFilter());
    // An empty name means no file was chosen: the result is false, without a warning.
    return !name.isEmpty() && QelLoadPictureWarn(owner, picture, name);
}

void QelAskSavePicture(QWidget* owner, const TQelPicture& picture)
{
    if (picture.isEmpty()) return;
    QString ext;
    for (const TFileFormat& f : TQELFileFormatsList::Formats())
        if (f.GraphicClass == picture.className) ext = f.Extension;
    if (ext.isEmpty()) ext = QStringLiteral("bmp");
    QString name = plat::ui::saveFileName(owner, u8("另存为..."), QStringLiteral("image.") + ext, pictureFilter());
    if (name.isEmpty()) return;
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".bmp");
    try {
        // The stored bytes are written as they are, without re-encoding. A FileError ends here as
        // a warning and does not reach the caller.
        plat::WriteFileWhole(name, picture.data);
    } catch (const plat::FileError& e) {
        plat::ui::warn(owner->windowTitle(), u8("无法保存文件:") + name + QLatin1Char('\n') + e.message());
    }
}

void TQELPicEditor::load()
{
    if (QelAskLoadPicture(this, Picture)) showPicture();
}

void TQELPicEditor::saveAs()
{
    QelAskSavePicture(this, Picture);
}

void TQELPicEditor::showPicture()
{
    // Depends on the picture holding data, not on whether it can be drawn: one that yields no
    // image shows a blank panel but can still be saved.
    m_save->setEnabled(!Picture.isEmpty());
    const QImage image = QelPictureImage(Picture);
    if (image.isNull()) {
        m_image->setPixmap(QPixmap());
        return;
    }
    // The area inside the label's frame. With 260 by 260 available, an image of 520 by 130 is
    // shown at 260 by 65, while one of 100 by 50 keeps its size.
    const QSize area = m_image->contentsRect().size();
    // Shrunk only when larger than the panel.
    if (image.width() > area.width() || image.height() > area.height())
        m_image->setPixmap(QPixmap::fromImage(image.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else
        m_image->setPixmap(QPixmap::fromImage(image));
}

void TQELPicEditor::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Scales again from the picture itself, not from the pixmap on show, so detail lost in a small
    // window returns when it is enlarged.
    showPicture();
}

bool TQELPicEditor::Execute(TQELPicture& cell)
{
    SetPicture(cell.Picture);
    if (plat::ui::execModal(this) != QDialog::Accepted) return false;
    cell.SetPicture(Picture);
    return true;
}

TDlgSubReportEd::TDlgSubReportEd(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDlgSubReportEd"));
    setWindowTitle(u8("子报表设置"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(u8("子报表设置"), this);
    auto* inner = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u8("子表名称:"), group));
    CBSubReport = new QComboBox(group);
    CBSubReport->setObjectName(QStringLiteral("CBSubReport"));
    CBSubReport->setMinimumWidth(160);
    row->addWidget(CBSubReport, 1);
    inner->addLayout(row);
    inner->addWidget(new QLabel(u8("如果设定此单元格为\"子报表\",则此行"), group));
    inner->addWidget(new QLabel(u8("将以指定的子报表代替。"), group));
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(u8("确定&O"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(u8("取消&C"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TDlgSubReportEd::Execute(TQELSubReport& cell)
{
    // Execute may run more than once on one dialog; without this the names would pile up.
    CBSubReport->clear();
    // The choices are the sub-pages of the page that holds the cell. If that page is not a
    // TQelReport the list stays empty, and sub-pages of other kinds are skipped.
    if (auto* page = dynamic_cast<TQelReport*>(cell.GetReport()))
        for (TQelPageBase* sub : std::as_const(page->SubPages))
            if (auto* p = dynamic_cast<TQelReport*>(sub)) CBSubReport->addItem(p->PageName);
    // Matches without regard to letter case. An unknown name gives -1, which also undoes the
    // automatic selection of the first item, so no sub-report appears chosen that the cell does
    // not name.
    CBSubReport->setCurrentIndex(CBSubReport->findText(cell.SubReportName, Qt::MatchFixedString));
    if (plat::ui::execModal(this) != QDialog::Accepted) return false;
    cell.SubReportName = CBSubReport->currentText();
    return true;
}

void TQelWidgetsUi::EditPicture(TQELPicture& cell)
{
    TQELPicEditor dlg;
    // The result can be dropped, because Execute has already updated the cell if the user
    // accepted.
    dlg.Execute(cell);
}

void TQelWidgetsUi::EditSubReport(TQELSubReport& cell)
{
    TDlgSubReportEd dlg;
    dlg.Execute(cell);
}
