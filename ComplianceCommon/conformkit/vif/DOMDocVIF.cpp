#include "conformkit/vif/DOMDocVIF.h"

#include "conformkit/xml/DOMParser.h"
#include "xml/internal/XmlCoreAccess.h"

#include <filesystem>
#include <memory>

namespace {

QString PathText(const char* path)
{
    return QString::fromUtf8(path != nullptr ? path : "");
}

// The namespace of the installed VIF schema, whatever the maker named it.
QString VifNamespace(const CDOMParser& parser)
{
    const auto& namespaces = parser.SchemaNamespaces();
    return namespaces.empty() ? QString() : QString::fromUtf8(namespaces.front().c_str());
}

} // namespace

CDOMDocVIF::CDOMDocVIF(const char* path)
    : CDOMDocVIF(SharedParser(), path)
{
}

CDOMDocVIF::CDOMDocVIF(CDOMParser& parser, const char* path)
    : CDOMDoc(parser, VifNamespace(parser), PathText(path))
{
}

CDOMDocVIF::~CDOMDocVIF() = default;

CDOMParser& CDOMDocVIF::SharedParser()
{
    // The schemas are read on every construction, so a missing schema file is
    // noticed even when an earlier parser serves the validation.
    const std::filesystem::path directory = std::filesystem::current_path();
    auto parser = std::make_unique<CDOMParser>(std::vector<std::string>{
        (directory / kVifSchemaFile).string(), (directory / kOptionalContentSchemaFile).string()});
    if (XmlCore::VifParser() == nullptr)
        XmlCore::VifParser(parser.release());
    return *XmlCore::VifParser();
}
