#include "conformkit/xml/XmlPlatform.h"

#include "xml/internal/XmlCoreAccess.h"

#include <xercesc/util/PlatformUtils.hpp>

void InitializeXmlPlatform()
{
    xercesc::XMLPlatformUtils::Initialize();
}

void TerminateXmlPlatform()
{
    // A parser kept without an application state must go before the library it
    // was built with; the state's own are freed by its clean-up.
    XmlCore::ReleaseStatelessParsers();
    xercesc::XMLPlatformUtils::Terminate();
}
