#pragma once
// Printing bills: the request for the purchase bill, and driving the report
// windows the print dialog opens.
#include "common/printrequest.h"
#include "platform/stringgrid.h"
#include "report/output/qelpreview.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

// Printing purchase bill JH-2024-03-05-0001 with the lines in `g`.
inline PrintRequest buyBillRequest(plat::StringGrid& g)
{
    PrintRequest req;
    req.key = QStringLiteral("BuyBill");
    req.pairs.emplace_back(QString::fromUtf8("单据编号"), QStringLiteral("JH-2024-03-05-0001"));
    req.grid = &g;
    return req;
}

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
