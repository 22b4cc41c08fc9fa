#include "XmlCoreAccess.h"

#include "DOMParser.h"

#include <QDir>

#include <memory>

// Until the application state is in this library, the XML layer keeps its own.
namespace {

// Taken when the library is loaded, before anyone changes directory.
const QString kInitialWorkingDirectory = QDir::currentPath();

std::unique_ptr<CDOMParser>& VifParserSlot()
{
    static std::unique_ptr<CDOMParser> parser;
    return parser;
}

} // namespace

namespace XmlCore {

void InfoText(Level, const char*)
{
}

CDOMParser* VifParser()
{
    return VifParserSlot().get();
}

void VifParser(CDOMParser* parser)
{
    VifParserSlot().reset(parser);
}

QString InitialWorkingDirectory()
{
    return kInitialWorkingDirectory;
}

} // namespace XmlCore
