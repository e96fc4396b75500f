/*
 * Lets a root test process act as a user without root's rights, or start programs as one, and
 * hands files over to that user. Files must be given away while the process is still root, so
 * before an OrdinaryUser is made. Without root, handing over does nothing and command lines come
 * back unchanged.
 */
#include "ordinaryuser.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

uid_t nobody(gid_t* gid = nullptr)
{
    const passwd* pw = ::getpwnam("nobody");
    if (gid) *gid = pw ? pw->pw_gid : 65534;
    return pw ? pw->pw_uid : 65534;
}

bool hasSetpriv()
{
    return !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}

} // namespace

bool canBecomeOrdinaryUser()
{
    return ::geteuid() == 0 && hasSetpriv();
}

namespace {

uid_t limitedUser(int n)
{
    return uid_t(61000 + n);
}

void giveTo(uid_t uid, gid_t gid, const QString& path)
{
    (void)::chown(QFile::encodeName(path).constData(), uid, gid);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // lchown changes a link itself, not its target, which may lie outside the folder.
    while (it.hasNext())
        (void)::lchown(QFile::encodeName(it.next()).constData(), uid, gid);
    // The folders above: passable, as /tmp's own are.
    for (QString up = QFileInfo(path).absolutePath(); up.size() > 1; up = QFileInfo(up).absolutePath()) {
        const QFileInfo fi(up);
        // Bits are only added, and only where others cannot pass yet.
        if (fi.isDir() && !(fi.permissions() & QFileDevice::ExeOther))
            QFile::setPermissions(up, fi.permissions() | QFileDevice::ExeOther | QFileDevice::ReadOther);
    }
}

} // namespace

void giveToOrdinaryUser(const QString& path)
{
    if (::geteuid() != 0) return;
    gid_t gid = 0;
    const uid_t uid = nobody(&gid);
    giveTo(uid, gid, path);
}

void giveToLimitedUser(int n, const QString& path)
{
    if (::geteuid() != 0) return;
    gid_t gid = 0;
    // Called for the group alone; the user number comes from n, as 61002 for 2.
    nobody(&gid);
    giveTo(limitedUser(n), gid, path);
}

QStringList asLimitedUser(int n, const QString& program, const QStringList& args)
{
    if (!canBecomeOrdinaryUser()) return QStringList{program} + args;
    gid_t gid = 0;
    nobody(&gid);
    // The -- ends setpriv's own options, so dashes in the program's arguments reach the program.
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(limitedUser(n)),
                       QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"), QStringLiteral("--")} +
        QStringList{program} + args;
}

OrdinaryUser::OrdinaryUser()
{
    if (::geteuid() != 0) return;
    gid_t gid = 0;
    const uid_t uid = nobody(&gid);
    m_groups.resize(size_t(std::max(::getgroups(0, nullptr), 0)));
    if (!m_groups.empty()) m_groups.resize(size_t(std::max(::getgroups(int(m_groups.size()), m_groups.data()), 0)));
    // Groups first, user last: once the effective user is not root, the other calls would be
    // refused. The -1 leaves the real and saved ids alone, and the saved root id lets the
    // destructor switch back.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(-1, gid, -1) != 0 || ::setresuid(-1, uid, -1) != 0) return;
    m_switched = true;
}

OrdinaryUser::~OrdinaryUser()
{
    // The user is restored first, since restoring the groups needs root again.
    if (!m_switched) return;
    (void)::setresuid(-1, 0, -1);
    (void)::setresgid(-1, 0, -1);
    (void)::setgroups(m_groups.size(), m_groups.data());
}

QStringList asOrdinaryUser(const QString& program, const QStringList& args)
{
    if (!canBecomeOrdinaryUser()) return QStringList{program} + args;
    gid_t gid = 0;
    const uid_t uid = nobody(&gid);
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid),
                       QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"), QStringLiteral("--")} +
        QStringList{program} + args;
}
