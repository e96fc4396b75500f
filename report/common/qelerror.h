#pragma once
// The report library's error: every failure of the library is raised as one
// of these, with its Chinese message.

#include <QString>
#include <stdexcept>

class EQelError : public std::runtime_error {
public:
    explicit EQelError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The message of a template or stream that cannot be read.
QString QelBadFormatText();
