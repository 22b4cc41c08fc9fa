#include "XmlPlatform.h"

#include "XmlCoreAccess.h"

#include <xercesc/util/PlatformUtils.hpp>

void InitializeXmlPlatform()
{
    xercesc::XMLPlatformUtils::Initialize();
}

void TerminateXmlPlatform()
{
    // The shared parser must go before the library it was built with.
    XmlCore::VifParser(nullptr);
    xercesc::XMLPlatformUtils::Terminate();
}
