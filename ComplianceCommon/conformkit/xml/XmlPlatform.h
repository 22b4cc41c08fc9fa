#pragma once
// The XML parser library needs one process-wide initialisation before the first
// validating parser is built and a matching termination after the last is gone.
// Calls nest: each initialisation is paired with one termination.

void InitializeXmlPlatform();
void TerminateXmlPlatform();

// Holds the XML parser library initialised for its own lifetime.
class CXmlPlatformScope
{
public:
    CXmlPlatformScope() { InitializeXmlPlatform(); }
    ~CXmlPlatformScope() { TerminateXmlPlatform(); }
    CXmlPlatformScope(const CXmlPlatformScope&) = delete;
    CXmlPlatformScope& operator=(const CXmlPlatformScope&) = delete;
};
