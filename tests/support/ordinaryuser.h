#pragma once
#include <QString>
#include <QStringList>
#include <sys/types.h>
#include <vector>

// Tests that a clerk's file permissions matter to run as an ordinary user.
// When the tests run as root, "nobody" stands in: in this process for a
// while (OrdinaryUser), or for a program started through setpriv
// (asOrdinaryUser). Otherwise the tests already run as one.

// Whether the tests run as root and can act as nobody.
bool canBecomeOrdinaryUser();

// The ordinary user owns the path (and all under it), so it may write there;
// the folders above it are opened for it to pass through.
void giveToOrdinaryUser(const QString& path);

// While it lives, this process checks files as the ordinary user does
// (effective user and group nobody, no other groups).
class OrdinaryUser {
public:
    OrdinaryUser();
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    bool m_switched = false;
    std::vector<gid_t> m_groups;
};

// The program and its arguments, started as the ordinary user: the setpriv
// command line when running as root, else as given.
QStringList asOrdinaryUser(const QString& program, const QStringList& args);

// A user of its own (a bare number no one else runs as) for a test that
// limits the processes of its user, so that no other test's processes
// count against the limit; `n` picks one of a few, one per test.
QStringList asLimitedUser(int n, const QString& program, const QStringList& args);
// That user owns the path (and all under it), as giveToOrdinaryUser.
void giveToLimitedUser(int n, const QString& path);
