/*
 * Stores messages as UTF-8, which message() turns back into QString.
 */
#include "qelerror.h"

EQelError::EQelError(const QString& message) : std::runtime_error(message.toUtf8().toStdString())
{
}

QString QelBadFormatText()
{
    return QString::fromUtf8("打开文档错误, 要打开的文档是不可识别的格式!");
}
