#pragma once
// Password hashes (libsodium's password hashing); passwords are never stored.

#include <QString>

namespace plat::password {

// A self-describing hash of the password.
QString hash(const QString& password);
// Whether the password matches the hash; false for an empty or foreign hash.
[[nodiscard]] bool verify(const QString& hash, const QString& password);
// Tests only: hash with the cheapest cost the library allows.
void setCheapCost(bool on);

} // namespace plat::password
