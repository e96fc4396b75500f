#pragma once
// The kind of filesystem a folder lies on: a shared network folder, whose
// clients neither pass each other's file locks on nor see each other's
// writes until they open the file again, or a local disk.

#include <QString>

namespace plat::fs {

// Whether a filesystem of this statfs type is shared between computers:
// NFS, SMB/CIFS, FUSE (sshfs and other user-space clients), 9P, Ceph, AFS,
// Coda, GFS2, OCFS2, Lustre and the like.
bool isNetworkKind(unsigned long type);

// Whether the folder lies on a shared network folder. A folder whose kind
// cannot be read counts as local: opening a file there fails anyway.
bool isNetworkFolder(const QString& folder);

// Test setting: the folder and everything under it, by the path as written
// (a link to a folder is not resolved, so it can stand for a mount of that
// folder beside its local path), count as a shared network folder. An
// empty folder clears the setting.
void setNetworkFolder(const QString& folder);

} // namespace plat::fs
