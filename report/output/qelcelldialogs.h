#pragma once
// The editors of the picture and sub-report cells.

#include "report/model/qelpicture.h"

#include <QDialog>

class QLabel;
class QComboBox;
class QPushButton;
class TQELPicture;
class TQELSubReport;

// Picture file commands of the picture dialogs. A file that cannot be read or
// written is reported under the owner's title.
bool QelLoadPictureWarn(QWidget* owner, TQelPicture& picture, const QString& fileName);
// Asks for a picture file and loads it; true when one was loaded.
bool QelAskLoadPicture(QWidget* owner, TQelPicture& picture);
// Asks for a file name and writes the picture's bytes there.
void QelAskSavePicture(QWidget* owner, const TQelPicture& picture);

// "插入图像": shows a picture, loads it from a file, saves it, clears it.
class TQELPicEditor : public QDialog {
public:
    explicit TQELPicEditor(QWidget* parent = nullptr);
    TQelPicture Picture;
    void SetPicture(const TQelPicture& picture);
    // OK gives the cell the dialog's picture; true on OK.
    bool Execute(TQELPicture& cell);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void showPicture();
    void load();
    void saveAs();
    QLabel* m_image;
    QPushButton* m_save;
};

// "子报表设置": picks the sub-page whose rows replace the cell's row.
class TDlgSubReportEd : public QDialog {
public:
    explicit TDlgSubReportEd(QWidget* parent = nullptr);
    QComboBox* CBSubReport;
    bool Execute(TQELSubReport& cell);
};
