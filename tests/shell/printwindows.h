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

// The two-line purchase bill grid: 序号, 商品名称, 数量 and one apple line.
inline void fillAppleLine(plat::StringGrid& g)
{
    g.setColCount(3);
    g.setRowCount(2);
    const char* cells[][3] = {{"序号", "商品名称", "数量"}, {"1", "红富士苹果", "10"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            g.setCell(c, r, QString::fromUtf8(cells[r][c]));
}

// Waits until the preview has its pages.
inline void waitForPreviewPages(TQelPreviewForm* form)
{
    QElapsedTimer t;
    t.start();
    while ((form->Preview()->Generating() || form->Preview()->PageCount() == 0))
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
