#pragma once
// What kind of host the system runs on: the operating-system description and its check
// against the verified release, the architecture, the computer and user names.
#include <string>

#include "conformkit/state/AppState.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/FormattedString.h"
#include "groundwork/SafeString.h"

// The four operating-system facts, as Qt's QSysInfo reports them.
struct SOSFacts {
    std::string productType;
    std::string productVersion;
    std::string kernelType;
    std::string kernelVersion;
};

SOSFacts CurrentOSFacts();

CSafeString Common_GetOSVersionStr();
CSafeString Common_GetOSVersionStr(SOSFacts const& facts);
void Common_DisplayOSVersionInfo(CFormatInfo const& format, CFormatInfo const& secondFormat);
void Common_DisplayOSVersionInfo(CFormatInfo const& format, CFormatInfo const& secondFormat, SOSFacts const& facts);
EArchitectureType DiscoverArchitectureType();
char const* ArchitectureLabel(EArchitectureType type);
void DisplayHostArchitecture(CFormatInfo format);
CSafeString RetrieveComputerName();
CSafeString RetrieveUserName();
