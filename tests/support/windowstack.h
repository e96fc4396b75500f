#pragma once
// Window stacking as the window manager keeps it, for the tests that run on
// a display with one (suites named WindowManager…, run by underwm.sh): the
// order read from the root window, and clicks given through the X server,
// which the window manager sees as a user's.

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <vector>

// Whether the program runs on an X display (under a window manager when
// started by underwm.sh).
inline bool underWindowManager()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The managed windows, bottom first.
inline std::vector<quint64> stackingOrder()
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    p.waitForFinished(-1);
    std::vector<quint64> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const auto& m : hex.globalMatch(QString::fromLatin1(p.readAllStandardOutput())))
        ids.push_back(m.captured().toULongLong(nullptr, 16));
    return ids;
}

// Whether `upper` lies above `lower` in the stacking order; false when
// either is not managed.
inline bool stackedAbove(const QWidget* upper, const QWidget* lower)
{
    const std::vector<quint64> ids = stackingOrder();
    const auto at = [&](const QWidget* w) {
        return std::find(ids.begin(), ids.end(), quint64(w->window()->winId())) - ids.begin();
    };
    const auto u = at(upper), l = at(lower);
    return u < qsizetype(ids.size()) && l < qsizetype(ids.size()) && u > l;
}

// The program's shown windows in the stacking order, bottom first, by
// object name: what a failing test prints.
inline QString stackingText()
{
    QStringList names;
    for (const quint64 id : stackingOrder()) {
        QString name = QStringLiteral("0x%1").arg(id, 0, 16);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->internalWinId() && quint64(w->internalWinId()) == id) name = w->metaObject()->className();
        names << name;
    }
    return names.join(QStringLiteral(" < "));
}

// A left click at the widget's point through the X server, as the mouse
// gives it: the window manager sees it first.
inline void clickOnScreen(QWidget* w, QPoint at)
{
    const QPoint g = w->mapToGlobal(at);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(300);
}
