#include "VifSamples.h"

#include "WorkingDirectory.h"

#include <filesystem>
#include <fstream>

namespace vifsample {

namespace {

std::string Wrapped(const char* element, std::initializer_list<std::string> parts)
{
    std::string text = std::string("<vif:") + element + ">";
    for (const std::string& part : parts)
        text += part;
    return text + "</vif:" + element + ">";
}

} // namespace

std::string VifField(const char* name, unsigned long long value)
{
    return std::string("<vif:") + name + " value=\"" + std::to_string(value) + "\"/>";
}

std::string TextField(const char* name, const char* text)
{
    return std::string("<vif:") + name + ">" + text + "</vif:" + name + ">";
}

std::string Component(std::initializer_list<std::string> fields) { return Wrapped("Component", fields); }
std::string VifRouter(std::initializer_list<std::string> fields) { return Wrapped("Usb4Router", fields); }
std::string Endpoint(std::initializer_list<std::string> fields) { return Wrapped("PCIeEndpoint", fields); }
std::string EndpointList(std::initializer_list<std::string> endpoints)
{
    return Wrapped("PCIeEndpointList", endpoints);
}

std::string Product(std::initializer_list<std::string> routers, std::initializer_list<std::string> fields)
{
    std::string text = "<vif:Product>";
    for (const std::string& field : fields)
        text += field;
    return text + Wrapped("USB4RouterList", routers) + "</vif:Product>";
}

} // namespace vifsample

VifFiles::VifFiles() = default;

VifFiles::~VifFiles() = default;

const CVendorInfoFile& VifFiles::Open(const std::string& body)
{
    const std::string path =
        (std::filesystem::path(m_Folder.path().toStdString()) / ("vif" + std::to_string(++m_Files) + ".xml")).string();
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        << "<vif:VIF xmlns:vif=\"http://www.norvane.com/VendorInfoFile.xsd\" "
                           "xmlns:opt=\"http://www.norvane.com/VendorInfoFileOptionalContent.xsd\">"
                        << body << "</vif:VIF>\n";
    return OpenFile(path);
}

const CVendorInfoFile& VifFiles::OpenFile(const std::string& path)
{
    m_Vif.reset();
    // The reader validates against the schemas of the working folder, the programs' folder, which is
    // the working folder only while it reads: what a test writes below its working folder (the
    // settings under absolute keys) stays in the test's own.
    const ScopedWorkingDirectory programs(std::filesystem::read_symlink("/proc/self/exe").parent_path());
    m_Vif = std::make_unique<CVendorInfoFile>(path);
    return *m_Vif;
}
