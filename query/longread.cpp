#include "query/longread.h"

#include "common/datamodule.h"
#include "platform/db.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class LongReadWindow : public QDialog {
public:
    explicit LongReadWindow(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("LongRead"));
        setWindowTitle(QStringLiteral("查询"));
        setWindowModality(Qt::ApplicationModal);
        auto* v = new QVBoxLayout(this);
        text = new QLabel(QStringLiteral("正在查询，请稍候..."), this);
        text->setObjectName(QStringLiteral("lblProgress"));
        v->addWidget(text);
        auto* cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        cancel->setAutoDefault(false);
        v->addWidget(cancel, 0, Qt::AlignHCenter);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelled = true; });
    }
    void showSeconds(qint64 ms) { text->setText(QStringLiteral("正在查询，请稍候...（%1秒）").arg(ms / 1000)); }
    QLabel* text;
    bool cancelled = false;

protected:
    // Esc and the close button are "取消" too.
    void reject() override { cancelled = true; }
};

bool g_reading = false;

} // namespace

int& LongReadShowAfterMs()
{
    static int ms = 1000;
    return ms;
}

bool RunLongRead(QWidget* parent, const std::function<void()>& read)
{
    if (g_reading) {
        read();
        return true;
    }
    g_reading = true;
    struct Reset {
        ~Reset() { g_reading = false; }
    } reset;
    LongReadWindow window(parent);
    QElapsedTimer clock;
    clock.start();
    qint64 shownAt = -1;
    const int after = LongReadShowAfterMs();
    plat::ProgressCheck check(AppDb(), [&] {
        const qint64 now = clock.elapsed();
        if (now < after) return true;
        if (!window.isVisible()) window.show();
        if (shownAt < 0 || now - shownAt >= 50) {
            shownAt = now;
            window.showSeconds(now);
            QCoreApplication::processEvents();
        }
        return !window.cancelled;
    });
    try {
        read();
    } catch (const plat::DbError&) {
        if (check.stopped()) return false;
        throw;
    }
    return !check.stopped();
}
