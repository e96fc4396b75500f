#pragma once
// "数据字段": the report's datasets and the fields of the chosen one, from
// which a field is dragged onto the design surface.

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace rpt {
class TQelDataList;
}

class TQelFieldsListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    std::function<void()> OnStartDrag;

protected:
    void startDrag(Qt::DropActions actions) override;
};

class TQelInsFieldsForm : public QWidget {
    Q_OBJECT
public:
    // Owned by the designer window and floating above it.
    TQelInsFieldsForm(QWidget* owner, rpt::TQelDataList* dataList);
    ~TQelInsFieldsForm() override;

    // Gives the window its saved height back and shows the dataset list.
    void ShowRolledDown();
    // "dataset.field", the field chosen last.
    QString CurrentFieldText;
    int SavedHeight = 300;
    std::function<void()> OnRollChanged;
    // Collects the datasets of the dialog pages into the report's before
    // the lists are filled.
    std::function<void()> CollectDataSets;
    // Set with a field's double click.
    bool ModalResultOk = false;

    QListWidget* DatasetsLB;
    QWidget* Splitter;
    TQelFieldsListBox* FieldsLB;

    // The dataset chosen last, kept across openings until the program ends.
    static QString& LastDataset();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fillFields();
    void takeCurrentField();
    void layoutLists();
    QString settingsKey() const;
    rpt::TQelDataList* m_dataList;
    int m_datasetsHeight = 120;
    bool m_splitDrag = false;
    int m_splitY = 0;
};

// The open field list, or nullptr.
extern QPointer<TQelInsFieldsForm> FieldListForm;
