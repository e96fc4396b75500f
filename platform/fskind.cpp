#include "fskind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/vfs.h>

namespace plat::fs {

namespace {

QString g_network;

// The folder as written, made absolute: links are not resolved, so a link
// to a folder can stand for a network mount of it beside its local path.
QString absolute(const QString& folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

bool isNetworkKind(unsigned long type)
{
    switch (static_cast<quint32>(type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE (sshfs, smbnetfs, user-space NFS ...)
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x6B414653: // kernel AFS
    case 0x73757245: // Coda
    case 0x01161970: // GFS2
    case 0x7461636F: // OCFS2
    case 0x0BD00BD0: // Lustre
    case 0x564C:     // NCP
    case 0x47504653: // GPFS
    case 0x20030528: // OrangeFS
    case 0x19830326: // BeeGFS
        return true;
    default:
        return false;
    }
}

bool isNetworkFolder(const QString& folder)
{
    if (!g_network.isEmpty()) {
        const QString c = absolute(folder);
        if (c == g_network || c.startsWith(g_network + QLatin1Char('/'))) return true;
    }
    struct statfs st { };
    if (::statfs(QFile::encodeName(folder).constData(), &st) != 0) return false;
    return isNetworkKind(static_cast<unsigned long>(st.f_type));
}

void setNetworkFolder(const QString& folder)
{
    g_network = folder.isEmpty() ? QString() : absolute(folder);
}

} // namespace plat::fs
