#include "XmlPlatform.h"

#include <xercesc/util/PlatformUtils.hpp>

void InitializeXmlPlatform()
{
    xercesc::XMLPlatformUtils::Initialize();
}

void TerminateXmlPlatform()
{
    xercesc::XMLPlatformUtils::Terminate();
}
