#pragma once
// "数据字段": the report's datasets and the fields of the chosen one, from
// which a field is dragged onto the design surface.

#include <QListWidget>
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

class TQelInsFieldsForm;

// The window's own small title bar: dragging moves the window, a double
// click rolls it up or down, the cross closes it.
class TQelToolCaption : public QWidget {
    Q_OBJECT
public:
    explicit TQelToolCaption(TQelInsFieldsForm* form);
    static constexpr int Height = 16;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QRect closeRect() const;
    TQelInsFieldsForm* m_form;
    QPoint m_grab;
    bool m_moving = false;
};

class TQelInsFieldsForm : public QWidget {
    Q_OBJECT
public:
    // Owned by the designer window and floating above it.
    TQelInsFieldsForm(QWidget* owner, rpt::TQelDataList* dataList);

    // Gives the window its saved height back and shows the dataset list.
    void ShowRolledDown();
    // The title bar's double click: a window of 30 pixels or less rolls
    // down, a higher one up to its title bar.
    void ToggleRolled();
    bool IsRolledUp() const { return ClientHeight() == 0; }
    int ClientHeight() const { return height() - TQelToolCaption::Height; }
    // "dataset.field", the field chosen last.
    QString CurrentFieldText;
    int SavedHeight = 300;
    std::function<void()> OnRollChanged;
    // Collects the datasets of the dialog pages into the report's before
    // the lists are filled.
    std::function<void()> CollectDataSets;
    // Set with a field's double click.
    bool ModalResultOk = false;

    TQelToolCaption* Caption;
    QWidget* Client; // the lists below the title bar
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
