#include "conformkit/startup/CommandLine.h"

CSafeString CCommandLineParser::Value(QString const& name) const
{
    QStringList values = m_Impl.m_Parser.values(name);
    return CSafeString(values.isEmpty() ? "" : values.last().toUtf8().constData());
}
