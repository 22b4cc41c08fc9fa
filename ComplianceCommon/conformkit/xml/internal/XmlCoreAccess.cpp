#include "xml/internal/XmlCoreAccess.h"

#include "conformkit/state/AppState.h"
#include "conformkit/xml/DOMParser.h"
#include "conformkit/log/Logger.h"

#include <QDir>

#include <memory>

// The XML layer also serves programs and tests that run without an application
// state (tools, benchmarks): then it keeps the shared parser itself, takes the
// directory it was loaded in as the initial one, and writes no lines.
namespace {

const QString kLoadWorkingDirectory = QDir::currentPath();

std::unique_ptr<CDOMParser>& StatelessVifParser()
{
    static std::unique_ptr<CDOMParser> parser;
    return parser;
}

} // namespace

namespace XmlCore {

void InfoText(Level level, const char* text)
{
    if (CAppState::AppStateSet() && CAppState::LogEnabled())
        CAppState::Log()->Write(TEST_STATUS_PASS, static_cast<ELogLevel>(level), "%s", text);
}

CDOMParser* VifParser()
{
    return CAppState::AppStateSet() ? CAppState::VIFParser() : StatelessVifParser().get();
}

void VifParser(CDOMParser* parser)
{
    if (CAppState::AppStateSet())
        CAppState::VIFParser(parser);
    else
        StatelessVifParser().reset(parser);
}

void ReleaseStatelessParsers()
{
    StatelessVifParser().reset();
}

QString InitialWorkingDirectory()
{
    return CAppState::AppStateSet() ? QString::fromStdString(CAppState::InitialWorkingDirectory())
                                    : kLoadWorkingDirectory;
}

} // namespace XmlCore
