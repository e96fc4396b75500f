#pragma once
// The page options dialog answered with the mouse when it opens.
#include "platform/ui.h"
#include "report/output/qelpgopt.h"

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// The next page options dialog is shown, set to portrait and confirmed.
inline void answerPortrait(plat::ui::TestHooks& hooks)
{
    hooks.onWindow(QStringLiteral("TQELPgOptForm"), [](QDialog* dlg) {
        auto* f = qobject_cast<TQELPgOptForm*>(dlg);
        f->show();
        QTest::mouseClick(f->RB1, Qt::LeftButton, {}, QPoint(6, f->RB1->height() / 2));
        QTest::mouseClick(f->OkBtn, Qt::LeftButton);
        return f->result();
    });
}
