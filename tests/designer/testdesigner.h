#pragma once
// The smallest designer the designer's parts can be tested with: it shows
// one document, counts repaints and keeps the modified mark.

#include "designer/qeldesignbase.h"
#include "designer/qelfieldlist.h"
#include "designer/qelworkspace.h"
#include "report/model/qelregistry.h"
#include "report/model/qelobject.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

class TestDesigner : public TQelDesignerBase {
public:
    void SetReport(TQelReport* report) override
    {
        Page = report;
        PageList.clear();
        if (report) report->GetAllPages(PageList);
        PageIndex = 0;
    }
    void ShowModal() override { }
    bool GetModified() override { return modified; }
    void SetModified(bool value) override { modified = value; }
    void RepaintObjects() override { ++repaints; }
    bool modified = false;
    int repaints = 0;
};

// A plain free object appended to the page.
inline TQelView* AddTestView(TQelReport& page, const QString& name, int l, int t, int w, int h,
                             quint16 restrictions = 0)
{
    TQelView* v = CreateReportObject(2, QStringLiteral("TQelView"));
    v->Name = name;
    v->SetLeft(l);
    v->SetTop(t);
    v->SetWidth(w);
    v->SetHeight(h);
    v->Restrictions = restrictions;
    page.Objects.append(v);
    return v;
}

// A field dragged from the list onto the surface at `p` (surface
// coordinates) as the mouse does it: the drag starts in the field list,
// enters the surface, moves over it and drops. True when the surface took
// it.
inline bool DragField(TQelInsFieldsForm& list, QWidget* surface, QPoint p)
{
    TQelWorkSpace::DragSourceHook() = [&list](const QDropEvent*) { return list.FieldsLB; };
    list.FieldsLB->OnStartDrag();
    QMimeData mime;
    QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &enter);
    QDragMoveEvent over(p, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &over);
    QDropEvent drop(QPointF(p), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &drop);
    TQelWorkSpace::DragSourceHook() = nullptr;
    return enter.isAccepted() && drop.isAccepted();
}
