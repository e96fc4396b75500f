#pragma once
// The designer's editing preferences, kept under "Options" of the library's
// settings key, and the dialog that changes them.

#include "report/model/qelobject.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

inline constexpr TQelColor clWindow = qint32(0xFF000005);

class TQelEditorOptions {
public:
    TQelEditorOptions() { SetDefaults(); }
    void SetDefaults();
    // The 13 values into / from section "Options" below the given key
    // (the library's key when empty); a missing value keeps the field.
    void SaveToRegistry(const QString& key = {}) const;
    void LoadFromRegistry(const QString& key = {});

    bool ShowGrid;
    int GridSizeX;
    int GridSizeY;
    TQelColor GridColor;
    QString ScriptFontName;
    int ScriptFontSize;
    QString CellFontName;
    int CellFontSize;
    bool UseObjectFont;
    TQelColor WorkSpaceColor;
    TQelColor EditorColor;
    bool EditAfterInsert;
    bool ShowPropAlias;
};

// The run's one instance, made with the defaults on first use.
TQelEditorOptions& QelEditorOptions();

// Answers the colour chosen for a colour dialog, or nothing for Cancel.
using QelColorDialogHook = std::function<std::optional<QColor>(const QColor& initial)>;

// Asks for a colour: through the hook when set, else the colour dialog.
std::optional<QColor> QelChooseColor(const QColor& initial, QWidget* parent, const QelColorDialogHook& hook);

class QCheckBox;
class QRadioButton;
class QPushButton;
class TQelComboBox;

// A colour shown as a rectangle with a grey outline.
class TQelColorSwatch : public QWidget {
    Q_OBJECT
public:
    explicit TQelColorSwatch(QWidget* parent = nullptr);
    TQelColor Color = clWindow;
    void SetColor(TQelColor c);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// "设计器选项".
class TQelOptionsEditor : public QDialog {
    Q_OBJECT
public:
    explicit TQelOptionsEditor(QWidget* parent = nullptr);
    // Shows the current options.
    void ShowOptions();
    // Takes the controls back into the options (the OK button).
    void ApplyOptions();
    // Test hook for the colour dialog: answers the chosen colour, or
    // nothing for a cancelled dialog.
    static QelColorDialogHook ColorDialogHook;

    QRadioButton* Grid4;
    QRadioButton* Grid8;
    QRadioButton* Grid16;
    QCheckBox* ShowGridCB;
    QPushButton* GridColorBtn;
    TQelColorSwatch* GridSwatch;
    TQelComboBox* ScriptFontCB;
    TQelComboBox* ScriptSizeCB;
    TQelComboBox* CellFontCB;
    TQelComboBox* CellSizeCB;
    QCheckBox* UseObjectFontCB;
    QPushButton* WorkSpaceBtn;
    TQelColorSwatch* WorkSpaceSwatch;
    QPushButton* EditorBtn;
    TQelColorSwatch* EditorSwatch;
    QCheckBox* EditAfterInsertCB;
    QCheckBox* ShowPropAliasCB;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* DefaultsBtn;

private:
    void pickColor(TQelColorSwatch* swatch);
};
