// Start-up of the program.
#include "common/datamodle.h"
#include "common/mainstate.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));

    Tdm data;
    dm = &data;
    TMainFrmState state;
    MainFrm = &state;
    if (!state.ConnectDatabase())
        return 1;
    state.LoadSysData();
    state.LoadSysCon();

    QMainWindow w;
    w.setWindowTitle(state.WindowCaption);
    auto* l = new QLabel(state.StatusTexts[1] + QStringLiteral("  ") + state.StatusTexts[2]);
    l->setAlignment(Qt::AlignCenter);
    w.setCentralWidget(l);
    w.resize(1024, 700);
    w.show();
    return app.exec();
}
