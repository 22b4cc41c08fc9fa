// Files and folders on the analyzer computer, reached through an analyzer instance.
#include "analyzer/internal/AnalyzerEngine.h"

void AnalyzerEngine::openUserFile(Call& call)
{
    call.result(std::to_string(m_files.open(call.text(0), call.number(1), call.connection)));
}

void AnalyzerEngine::closeUserFile(Call& call) { m_files.close(call.unsignedNumber(0)); }

void AnalyzerEngine::readUserFile(Call& call)
{
    call.returned({{2, m_files.readAt(call.unsignedNumber(0), call.unsignedNumber(1))}});
}

void AnalyzerEngine::writeUserFile(Call& call) { m_files.writeAt(call.unsignedNumber(0), call.text(1)); }

void AnalyzerEngine::seekUserFile(Call& call) { m_files.seek(call.unsignedNumber(0), call.number(1)); }

void AnalyzerEngine::getUserFileSize(Call& call) { call.result(std::to_string(m_files.size(call.unsignedNumber(0)))); }

void AnalyzerEngine::createUserFolder(Call& call) { call.result(m_files.createFolder(call.text(0)) ? "1" : "0"); }
