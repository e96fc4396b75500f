// Start-up of the program.
#include "app/startup.h"
#include "bills/common/billframe.h"
#include "common/commands.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "designer/qeldesignerui.h"
#include "masterdata/selectfrm.h"
#include "platform/filewriter.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "report/output/qelreportengine.h"
#include "shell/login.h"
#include "shell/mainfrm.h"
#include "shell/printfrm.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

// The threads the program starts besides Qt's pool, each one at a time:
// the desktop bus connection's (with the first window), the books marker's
// renewal (at the login), and the file list of the file and print dialogs.
constexpr int kOwnThreads = 3;

// Errors that escape an event end only that event, after their message.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override
    {
        return DeliverGuarded([&] { return QApplication::notify(receiver, e); });
    }
};

} // namespace

int main(int argc, char** argv)
{
    plat::IgnoreFileSizeSignal(); // a size limit is a write error, not the end
    Application app(argc, argv);
    // Qt draws the windows partly on threads of its pool and waits for them,
    // and the first window starts the desktop bus connection's thread and
    // waits for it: in a process the system grants no thread besides the
    // pool's, the first window would wait for ever. The books are held only
    // while their marker is renewed, and a file dialog lists nothing without
    // its thread: the program ends now rather than later.
    if (!plat::ReadyQtThreadPool(kOwnThreads) || !plat::ThreadsGranted(kOwnThreads)) {
        std::fprintf(stderr, "corvane: %s\n", plat::NoThreadText().toUtf8().constData());
        return 1;
    }
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    QApplication::setApplicationDisplayName(QString());
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    plat::installChineseQt(&app);
    plat::installKeyboardConventions(&app);
    plat::installPlainTextLabels(&app);

    // The report engine with its windows and the designer, before any
    // print window: each decides once whether "打印设计(F7)" is offered.
    static TQelDesignerUi reportUi;
    TQelReportEngine::Initialize(reportUi);

    TMainFrm main;
    Tdm data;
    dm = &data;
    plat::ui::atEnd([] {
        if (dm) dm->Disconnect();
    });
    RegisterWindowsAndCommands(&main);
    SetPrintFrontEnd(RunPrintFrm);
    SetBillCommandRunner([](const QString& name) { return RunCommand(name); });

    main.showMaximized();
    main.FormShow();

    TLoginFrm login(&main);
    if (!login.Execute()) return 0;
    TSelectFrm picker(&main);
    SelectFrm = &picker;
    try {
        main.FormShow();
    } catch (const std::exception& ex) {
        plat::ui::message(&main, QString::fromUtf8(kAppTitle), QString::fromUtf8(ex.what()), plat::ui::Icon::Critical,
                          plat::ui::Ok);
        return 1;
    }
    return app.exec();
}
