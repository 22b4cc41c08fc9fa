#pragma once
// Checks XML files against a fixed set of XML Schema files, loaded once into a
// grammar pool, and records every warning, error and fatal error with its place.
// One parser serves every file of its kind (test suites, VIFs).

#include "conformkit/log/BlockRecycler.h"
#include "conformkit/xml/DOMError.h"

#include <xercesc/dom/DOMErrorHandler.hpp>
#include <xercesc/dom/DOMLSResourceResolver.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMLSParser;
class SecurityManager;
class XMLGrammarPoolImpl;
XERCES_CPP_NAMESPACE_END

class CDOMParser;

class ParserErrorHandler : public xercesc::DOMErrorHandler
{
public:
    ~ParserErrorHandler() override = default;
    bool handleError(const xercesc::DOMError& problem) override;
    void SetParser(CDOMParser* parser) { m_Parser = parser; }

private:
    CDOMParser* m_Parser = nullptr;
};

// Answers every request for an outside resource (external DTD, external entity)
// with nothing, so files from outside never make the parser read other files.
class RefusingResourceResolver : public xercesc::DOMLSResourceResolver
{
public:
    xercesc::DOMLSInput* resolveResource(const XMLCh* resourceType, const XMLCh* namespaceUri,
                                         const XMLCh* publicId, const XMLCh* systemId,
                                         const XMLCh* baseUri) override;
};

class CDOMParser
{
public:
    struct DocumentRelease
    {
        void operator()(xercesc::DOMDocument* document) const;
    };
    using DocumentPtr = std::unique_ptr<xercesc::DOMDocument, DocumentRelease>;

    // Entity references a document may expand before its parse is stopped.
    static constexpr unsigned int kEntityExpansionLimit = 10000;

    explicit CDOMParser(const std::string& schemaFile);
    explicit CDOMParser(const std::vector<std::string>& schemaFiles);
    ~CDOMParser();
    CDOMParser(const CDOMParser&) = delete;
    CDOMParser& operator=(const CDOMParser&) = delete;

    // Sets one named DOM configuration parameter of the underlying parser.
    void SetParserProperty(const char16_t* name, const void* value);

    // Clears the error list, then parses and validates the file. Null when any
    // error or fatal error was recorded; warnings alone still give a document.
    DocumentPtr Parse(const char* file);

    void Reset();
    // Lets go of the memory kept for the next parse.
    void ReleaseKeptMemory() { m_Memory.ReleaseKept(); }
    bool RecordError(const xercesc::DOMError& problem);

    std::size_t ErrorCount() const { return m_Errors.size(); }
    bool HasErrors() const { return ErrorCount() != 0; }
    const CDOMError& Error(std::size_t index) const;

    // The target namespaces of the loaded schemas, in load order.
    const std::vector<std::string>& SchemaNamespaces() const { return m_SchemaNamespaces; }

private:
    struct ParserRelease
    {
        void operator()(xercesc::DOMLSParser* parser) const;
    };

    xercesc::DOMLSParser* MakeSchema(const std::vector<std::string>& schemaFiles);
    void Harden(xercesc::DOMLSParser& parser);
    void RecordFailure(const XMLCh* message, const char* file);

    // Declared before the parser so that they are destroyed after it: the memory
    // and the pool must outlive the parser and the documents it made.
    CBlockRecycler m_Memory;
    std::unique_ptr<xercesc::XMLGrammarPoolImpl> m_GrammarPool;
    std::unique_ptr<xercesc::SecurityManager> m_SecurityManager;
    RefusingResourceResolver m_ResourceResolver;
    ParserErrorHandler m_ErrorHandler;
    std::unique_ptr<xercesc::DOMLSParser, ParserRelease> m_Parser;
    unsigned int m_ErrorCount = 0;
    unsigned int m_WarningCount = 0;
    std::vector<CDOMError> m_Errors;
    std::vector<std::string> m_SchemaNamespaces;
};
