// Feeds arbitrary bytes to the page-record reader: it must load them or
// raise EQelError, and whatever loads must save again.
#include "platform/ui.h"
#include "report/cells/qelcellkinds.h"
#include "report/common/qelerror.h"
#include "report/model/qelregistry.h"
#include "report/model/qelcell.h"
#include "report/model/qelreport.h"

#include <QBuffer>
#include <QGuiApplication>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    RegisterCellKind(TQelReportCell::StaticClass());
    RegisterObjectClass(TQelView::StaticClass(), QString(), QString());
    RegisterObjectClass(TQelControl::StaticClass(), QString(), QString());
    QelRegisterCellKinds();
    static plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (auto* hooks = plat::ui::testHooks()) hooks->messages.clear();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TQelReport page;
    try {
        if (page.LoadFromStream(in)) {
            QByteArray again = page.SaveToBlob();
            // Read back as it was read (a blob load also refuses paper
            // without a printable area).
            QBuffer back(&again);
            back.open(QIODevice::ReadOnly);
            TQelReport copy;
            if (!copy.LoadFromStream(back) || copy.SaveToBlob() != again) __builtin_trap();
        }
    } catch (const EQelError&) {
    }
    return 0;
}
