#include "conformkit/xml/DOMParser.h"

#include "groundwork/DoThrow.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

using xercesc::XMLUni;

namespace {

// Text from the parser library, in the local character set.
CSafeString Transcode(const XMLCh* text)
{
    if (text == nullptr)
        return CSafeString();
    char* local = xercesc::XMLString::transcode(text);
    CSafeString result(local);
    xercesc::XMLString::release(&local);
    return result;
}

struct BoolParameter
{
    const XMLCh* name;
    bool value;
};

// The parser's DOM configuration: always validate against the cached schema
// grammars, never fetch a schema that a document names itself.
constexpr BoolParameter kBoolParameters[] = {
    {XMLUni::fgDOMComments, false},
    {XMLUni::fgDOMDatatypeNormalization, true},
    {XMLUni::fgDOMEntities, false},
    {XMLUni::fgDOMNamespaces, true},
    {XMLUni::fgDOMElementContentWhitespace, false},
    {XMLUni::fgDOMValidate, true},
    {XMLUni::fgXercesSchema, true},
    {XMLUni::fgXercesSchemaFullChecking, false},
    {XMLUni::fgXercesUseCachedGrammarInParse, true},
    {XMLUni::fgXercesLoadSchema, false},
    {XMLUni::fgXercesHandleMultipleImports, true},
    {XMLUni::fgXercesUserAdoptsDOMDocument, true},
    {XMLUni::fgXercesLoadExternalDTD, false},
};

// Where a schema that did not load was looked for, and why it did not load. A relative name is
// taken from the working folder, where a program started in another folder misses its schemas.
std::string WhySchemaDidNotLoad(const std::string& schemaFile, const std::vector<CDOMError>& errors)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path path = fs::absolute(schemaFile, ignored);
    std::string why = " It was looked for as " + path.string() + ": ";
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        why += std::generic_category().message(errno);
    } else {
        ::close(file);
        if (fs::is_directory(path, ignored))
            why += std::generic_category().message(EISDIR);
        else if (errors.empty())
            why += "it does not load as a schema";
        else
            why += "it does not load as a schema: " + errors.front().Message().std_string() + " (line " +
                   std::to_string(errors.front().Line()) + ", column " + std::to_string(errors.front().Column()) + ")";
    }
    why += ".";
    if (path.parent_path() == fs::current_path(ignored))
        why += " The programs read their schemas from the working folder: start them in the folder that holds the "
               "schemas (build/bin, or the installed bin/).";
    return why;
}

} // namespace

bool ParserErrorHandler::handleError(const xercesc::DOMError& problem)
{
    return m_Parser != nullptr ? m_Parser->RecordError(problem) : false;
}

xercesc::DOMLSInput* RefusingResourceResolver::resolveResource(const XMLCh*, const XMLCh*, const XMLCh*,
                                                               const XMLCh*, const XMLCh*)
{
    return nullptr;
}

void CDOMParser::DocumentRelease::operator()(xercesc::DOMDocument* document) const
{
    document->release();
}

void CDOMParser::ParserRelease::operator()(xercesc::DOMLSParser* parser) const
{
    parser->release();
}

CDOMParser::CDOMParser(const std::string& schemaFile)
    : CDOMParser(std::vector<std::string>{schemaFile})
{
}

CDOMParser::CDOMParser(const std::vector<std::string>& schemaFiles)
{
    if (schemaFiles.empty())
        DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "No Schema names provided.");
    m_ErrorHandler.SetParser(this);
    m_Parser.reset(MakeSchema(schemaFiles));
}

CDOMParser::~CDOMParser() = default;

xercesc::DOMLSParser* CDOMParser::MakeSchema(const std::vector<std::string>& schemaFiles)
{
    m_GrammarPool = std::make_unique<xercesc::XMLGrammarPoolImpl>(xercesc::XMLPlatformUtils::fgMemoryManager);
    static const XMLCh kLoadSave[] = {xercesc::chLatin_L, xercesc::chLatin_S, xercesc::chNull};
    xercesc::DOMImplementation* implementation =
        xercesc::DOMImplementationRegistry::getDOMImplementation(kLoadSave);
    std::unique_ptr<xercesc::DOMLSParser, ParserRelease> parser(implementation->createLSParser(
        xercesc::DOMImplementationLS::MODE_SYNCHRONOUS, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
        &m_Memory, m_GrammarPool.get()));

    xercesc::DOMConfiguration* configuration = parser->getDomConfig();
    for (const BoolParameter& parameter : kBoolParameters)
        configuration->setParameter(parameter.name, parameter.value);
    configuration->setParameter(XMLUni::fgDOMErrorHandler, static_cast<xercesc::DOMErrorHandler*>(&m_ErrorHandler));

    for (const std::string& schemaFile : schemaFiles)
    {
        xercesc::Grammar* grammar = nullptr;
        try
        {
            grammar = parser->loadGrammar(schemaFile.c_str(), xercesc::Grammar::SchemaGrammarType, true);
        }
        catch (const xercesc::XMLException&)
        {
        }
        if (grammar == nullptr)
            DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "Couldn't create parser for schema: %s.%s", schemaFile.c_str(),
                                        WhySchemaDidNotLoad(schemaFile, m_Errors));
        m_SchemaNamespaces.push_back(Transcode(grammar->getTargetNamespace()).get());
    }
    // What loading the schemas reported is not a document's problem.
    Reset();
    // Only after the schemas are in: they are read through the same resolution.
    Harden(*parser);
    return parser.release();
}

void CDOMParser::Harden(xercesc::DOMLSParser& parser)
{
    m_SecurityManager = std::make_unique<xercesc::SecurityManager>();
    m_SecurityManager->setEntityExpansionLimit(kEntityExpansionLimit);
    xercesc::DOMConfiguration* configuration = parser.getDomConfig();
    configuration->setParameter(XMLUni::fgXercesSecurityManager, m_SecurityManager.get());
    configuration->setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    configuration->setParameter(XMLUni::fgDOMResourceResolver,
                                static_cast<xercesc::DOMLSResourceResolver*>(&m_ResourceResolver));
}

void CDOMParser::SetParserProperty(const char16_t* name, const void* value)
{
    m_Parser->getDomConfig()->setParameter(name, value);
}

CDOMParser::DocumentPtr CDOMParser::Parse(const char* file)
{
    Reset();
    DocumentPtr document;
    try
    {
        document.reset(m_Parser->parseURI(file));
    }
    catch (const xercesc::OutOfMemoryException&)
    {
        throw;
    }
    catch (const xercesc::XMLException& failure)
    {
        RecordFailure(failure.getMessage(), file);
    }
    catch (const xercesc::DOMException& failure)
    {
        RecordFailure(failure.getMessage(), file);
    }
    if (m_ErrorCount != 0)
        document.reset();
    return document;
}

void CDOMParser::RecordFailure(const XMLCh* message, const char* file)
{
    // A failure the library throws instead of reporting is kept as a fatal error.
    ++m_ErrorCount;
    m_Errors.emplace_back(xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR, Transcode(message), CSafeString(file), 0, 0);
}

void CDOMParser::Reset()
{
    m_ErrorCount = 0;
    m_WarningCount = 0;
    m_Errors.clear();
}

bool CDOMParser::RecordError(const xercesc::DOMError& problem)
{
    const auto severity = static_cast<std::int32_t>(problem.getSeverity());
    if (severity == xercesc::DOMError::DOM_SEVERITY_WARNING)
        ++m_WarningCount;
    else
        ++m_ErrorCount;
    const xercesc::DOMLocator* location = problem.getLocation();
    m_Errors.emplace_back(severity, Transcode(problem.getMessage()),
                          Transcode(location != nullptr ? location->getURI() : nullptr),
                          location != nullptr ? static_cast<unsigned long>(location->getLineNumber()) : 0UL,
                          location != nullptr ? static_cast<unsigned long>(location->getColumnNumber()) : 0UL);
    return severity <= xercesc::DOMError::DOM_SEVERITY_ERROR;
}

const CDOMError& CDOMParser::Error(std::size_t index) const
{
    return ErrorAt(m_Errors, index);
}
