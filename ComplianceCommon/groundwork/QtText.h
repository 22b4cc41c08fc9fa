#pragma once
// Bridges between our text types and Qt's, for this library's own code.

#include "groundwork/SafeString.h"

#include <QString>

inline QString ToQString(const sv_wrapper& text)
{
    return text.data() != nullptr ? QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())) : QString();
}

inline CSafeString ToSafeString(const QString& text)
{
    return CSafeString(text.toStdString());
}
