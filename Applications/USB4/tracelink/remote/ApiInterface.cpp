#include "tracelink/remote/ApiInterface.h"

#include "tracelink/protocol/ProtocolVocabulary.h"
#include "tracelink/protocol/ResultConversions.h"

using namespace tracelink;

std::uint64_t CApiInterface::CreateInstance()
{
    // Asks for nothing, yet the answer carries the new id.
    return ResultToUInt64(function(kFunctionCreateInstance).send().result());
}

void CApiInterface::DestroyInstance() { function(kFunctionCleanup).send(); }
