#pragma once
// Vendor information files written by the tests: a product with its routers
// and components, built from small pieces, and the reader opened on it (with
// the schemas beside the test program as the working folder).
#include "FabricTestsLog.h"

#include "conformkit/vif/VendorInfoFile.h"
#include "conformkit/xml/XmlPlatform.h"

#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <string>

namespace vifsample {

// <vif:Name value="value"/>
std::string VifField(const char* name, unsigned long long value);
// <vif:Name>text</vif:Name>: a field without a number.
std::string TextField(const char* name, const char* text);
std::string Component(std::initializer_list<std::string> fields);
std::string VifRouter(std::initializer_list<std::string> fields);
std::string Endpoint(std::initializer_list<std::string> fields);
std::string EndpointList(std::initializer_list<std::string> endpoints);
std::string Product(std::initializer_list<std::string> routers, std::initializer_list<std::string> fields = {});

} // namespace vifsample

// Writes VIFs into a folder of its own and opens them against the schemas beside the test program.
class VifFiles
{
public:
    VifFiles();
    ~VifFiles();
    VifFiles(const VifFiles&) = delete;
    VifFiles& operator=(const VifFiles&) = delete;

    // The file with these elements under the root, opened; kept until the next call.
    const CVendorInfoFile& Open(const std::string& body);
    // A file that exists already, opened; kept until the next call.
    const CVendorInfoFile& OpenFile(const std::string& path);

private:
    CXmlPlatformScope m_Platform;
    QTemporaryDir m_Folder;
    std::unique_ptr<CVendorInfoFile> m_Vif;
    int m_Files = 0;
};

class VifTest : public LoggedTest
{
protected:
    const CVendorInfoFile& Vif(const std::string& body) { return m_Files.Open(body); }

private:
    VifFiles m_Files;
};
