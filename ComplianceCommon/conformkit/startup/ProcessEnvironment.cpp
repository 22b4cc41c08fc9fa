#include "conformkit/startup/ProcessEnvironment.h"

#include <QString>
#include <QtGlobal>

CSafeString CProcessEnvironment::Value(basic_sv_wrapper<char> const& name) const
{
    QString key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return CSafeString(qEnvironmentVariable(key.toUtf8().constData()).toUtf8().constData());
}
