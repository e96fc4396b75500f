#pragma once
// The page setup dialog: paper, orientation, printer, paper source,
// margins and the page options of one report page.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TQELFloatEdit;
class TQelReport;

class TQELPgOptForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELPgOptForm(QWidget* parent = nullptr);

    // Loads the dialog from the page (the options tab disabled with
    // noOptions), shows it modally and on OK writes it back; true for OK.
    bool Execute(TQelReport* report, bool noOptions);

    QTabWidget* PageControl1;
    QRadioButton *RB1, *RB2;
    QLabel *Image1, *Image2;
    QComboBox* ComB1;
    TQELFloatEdit *E1, *E2;
    QCheckBox *CBAutoHeight, *CBDefault;
    QListWidget* LB1;
    QComboBox* BinList;
    QLineEdit *E3, *E4, *E5, *E6;
    QSpinBox* ColsEd;
    QLineEdit* ColWidthEd;
    QCheckBox *CB1, *CB2, *CB3;
    QPushButton *OkBtn, *CancelBtn;

    // OK refuses sizes and margins that cannot be printed: a warning, the
    // field focused, the dialog kept open.
    void accept() override;

private:
    void load();
    void store();
    void paperChosen(int index);
    void printerChosen(int index);
    void orientationChanged();
    void refuse(QLineEdit* field, int tab, const char* message);
    TQelReport* m_page = nullptr;
};

// The page setup as its callers run it: the printer's state kept, the
// dialog, and after a Cancel that followed a printer change the page's paper
// and the kept printer back. True for OK.
bool QelPageSetup(TQelReport& page, bool noOptions, QWidget* parent = nullptr);
