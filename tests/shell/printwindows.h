#pragma once
// Driving the report windows the print dialog opens.
#include "report/output/qelpreview.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

// Waits, at most ten seconds, until the preview has its pages.
inline void waitForPreviewPages(TQelPreviewForm* form)
{
    QElapsedTimer t;
    t.start();
    while ((form->Preview()->Generating() || form->Preview()->PageCount() == 0) && t.elapsed() < 10000)
        QTest::qWait(10);
}

// Shows a window at the working size, not maximised.
inline void showAtWorkingSize(QWidget* w)
{
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 800);
    w->show();
    QTest::qWait(20);
}
