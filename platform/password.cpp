/*
 * Makes and checks libsodium password hashes. hash() and verify() both pass through ready() first,
 * because the library must be initialised before its other functions are called.
 */
#include "password.h"

#include <sodium.h>

namespace plat::password {

namespace {
bool ready()
{
    // sodium_init() gives 0 at first, 1 when already initialised and -1 on failure; the static
    // keeps that result for the process.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
bool g_cheap = false;
} // namespace

QString hash(const QString& password)
{
    if (!ready()) return QString();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), size_t(pw.size()),
                          g_cheap ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          g_cheap ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool verify(const QString& h, const QString& password)
{
    if (!ready() || h.isEmpty()) return false;
    const QByteArray hb = h.toLatin1();
    // STRBYTES counts the closing null, so a longer text cannot be a hash.
    if (hb.size() >= crypto_pwhash_STRBYTES) return false;
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(hb.constData(), pw.constData(), size_t(pw.size())) == 0;
}

void setCheapCost(bool on)
{
    g_cheap = on;
}

} // namespace plat::password
