#include "planreader/TestSuiteState.h"

#include <exception>
#include <filesystem>
#include <new>

#include <xercesc/util/OutOfMemoryException.hpp>

#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "groundwork/FormattedString.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/LogFormats.h"
#include "planreader/TestSuiteNode.h"

namespace
{

QString PathStem(const QString& path)
{
    const std::filesystem::path file(path.toUtf8().constData());
    return QString::fromUtf8(file.stem().string());
}

CFormatInfo NewsFormat(ZelColor color, std::uint16_t weight, bool hasColor)
{
    return MakeFormat({color, kWhite, weight, false, hasColor, false});
}

} // namespace

TestSuiteState::TestSuiteState(const QString& path, ETestSuiteAccessType access)
    : m_Path(path), m_TestName(PathStem(path)), m_Listed((access & 2) != 0), m_Runnable((access & 4) != 0)
{
}

TestSuiteState::~TestSuiteState() = default;

void TestSuiteState::Reset()
{
    m_Document.reset();
    m_Valid = false;
    m_Parsed = false;
    m_Initialized = false;
}

void TestSuiteState::Initialize()
{
    try {
        Reset();
        m_Document = std::make_unique<CDOMDocTestSuite>(m_Path);
        if (m_Document->ParseDoc()) {
            m_Valid = true;
            m_Parsed = true;
        }
    } catch (const std::bad_alloc&) {
        m_Document.reset();
        m_Valid = false;
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        m_Document.reset();
        m_Valid = false;
        throw;
    } catch (const std::exception& e) {
        m_Document.reset();
        m_Valid = false;
        CAppState::Log()->Write(TEST_STATUS_ABORT, "Couldn't initialize test suite: %s.", e.what());
    }
    m_Initialized = true;
}

TestSuiteState& TestSuiteState::Reload()
{
    Initialize();
    return *this;
}

bool TestSuiteState::RunTestSuite(bool stopOnFail)
{
    if (m_TestSuiteNode == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Test suite '%s' has no node tree to run.",
                                     ToText(m_TestName));
    return m_TestSuiteNode->Execute(stopOnFail);
}

void TestSuiteState::OutputDocumentStatus()
{
    ZelLogger& logger = *CAppState::Log();
    if (m_Document == nullptr)
        logger.Write(TEST_STATUS_PASS, NewsFormat(ZelColor{255, 0, 0, 255}, kBoldFontWeight, true),
                     "Document not set.");
    else if (m_Valid) {
        logger.Write(TEST_STATUS_PASS, NewsFormat(kPlainForeground, 501, false), "Loaded '%s'.", ToText(m_TestName));
        return;
    }
    std::string text = "Invalid test suite!\n";
    const std::size_t count = m_Document != nullptr ? m_Document->ErrorCount() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const CDOMError& error = m_Document->Error(i);
        text += CFormattedString(
                    "--------\nError:\nOn line %llu, column %llu:\nSchema URI: %s\nSeverity: %s (%d)\nMessage: %s\n",
                    static_cast<unsigned long long>(error.Line()), static_cast<unsigned long long>(error.Column()),
                    error.Uri(), error.ErrorSeverityStr(), static_cast<int>(error.Severity()), error.Message())
                    .Text();
    }
    logger.Write(TEST_STATUS_ABORT, "%s", text.c_str());
}

QObject* TestSuiteState::Activate(QObject* object)
{
    OutputDocumentStatus();
    return object;
}
