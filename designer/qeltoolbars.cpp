/*
 * Turns dock areas into stored names and back, and saves and restores window bounds and tool bar
 * docking through the QelReg calls. Saving and restoring a form meet in one key built from its
 * class name, so windows of one class share a single saved place. A value that is not stored falls
 * back to the present bounds or dock.
 */
#include "qeltoolbars.h"

#include "report/common/qelsettings.h"

#include <QMainWindow>

using namespace Qt::StringLiterals;

TQelToolBar::TQelToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent)
{
    setFloatable(true);
}

void TQelToolBar::SetCanFloat(bool on)
{
    setFloatable(on);
}

QString QelDockName(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::TopToolBarArea: return u"TopDock"_s;
    case Qt::BottomToolBarArea: return u"BottomDock"_s;
    case Qt::LeftToolBarArea: return u"LeftDock"_s;
    case Qt::RightToolBarArea: return u"RightDock"_s;
    default: return {};
    }
}

Qt::ToolBarArea QelDockArea(const QString& name)
{
    // The search goes through QelDockName, so both directions agree. Case is ignored, and an empty
    // or unknown name gives NoToolBarArea.
    for (Qt::ToolBarArea a : {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea})
        if (QelDockName(a).compare(name, Qt::CaseInsensitive) == 0) return a;
    return Qt::NoToolBarArea;
}

QString QelFormKey(const QMetaObject& meta)
{
    return u"Form\\"_s + QString::fromLatin1(meta.className());
}

void SaveFormPlacement(QWidget* form)
{
    const QString key = QelFormKey(*form->metaObject());
    // A maximized window saves the bounds it will return to, not those of the full screen.
    const QRect r = form->isMaximized() ? form->normalGeometry() : form->geometry();
    QelRegSetValue(key, u"XPosition"_s, r.x());
    QelRegSetValue(key, u"YPosition"_s, r.y());
    QelRegSetValue(key, u"Width"_s, r.width());
    QelRegSetValue(key, u"Height"_s, r.height());
    QelRegSetValue(key, u"Maximized"_s, form->isMaximized());
}

void RestoreFormPlacement(QWidget* form)
{
    const QString key = QelFormKey(*form->metaObject());
    // The flag is only cleared here, never set: a missing value leaves the window state as it is.
    if (!QelRegValue(key, u"Maximized"_s, true).toBool())
        form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
    const QRect cur = form->geometry();
    const int x = QelRegValue(key, u"XPosition"_s, cur.x()).toInt();
    const int y = QelRegValue(key, u"YPosition"_s, cur.y()).toInt();
    const int w = QelRegValue(key, u"Width"_s, cur.width()).toInt();
    const int h = QelRegValue(key, u"Height"_s, cur.height()).toInt();
    if (form->isMaximized()) return; // the bounds apply when it is restored
    form->setGeometry(x, y, w, h);
}

void RestoreToolBars(QMainWindow* window)
{
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        // findChildren also goes into nested widgets; bars that belong to those are skipped.
        if (bar->parentWidget() != window) continue;
        bar->hide();
        const QString key = u"ToolBar\\"_s + bar->objectName();
        const Qt::ToolBarArea current = window->toolBarArea(bar);
        const QString dock = QelRegValue(key, u"DockName"_s, QelDockName(current)).toString();
        const Qt::ToolBarArea area = QelDockArea(dock);
        // An unknown stored name or an area the bar does not allow leaves it in its current dock.
        if (area != Qt::NoToolBarArea && area != current && (bar->allowedAreas() & area))
            window->addToolBar(area, bar);
        bar->setVisible(QelRegValue(key, u"isVisible"_s, true).toBool());
    }
}
