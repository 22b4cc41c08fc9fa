#include "tracelink/remote/IUsbTrace.h"

#include "tracelink/protocol/ProtocolVocabulary.h"
#include "tracelink/protocol/ResultConversions.h"

using namespace tracelink;

void IUsbTrace::AddComplianceVersion(sv version) { method(kAddComplianceVersion).text(version).send(); }

CSafeString IUsbTrace::GetName() { return method(kGetName).asks().send().result(); }

std::uint64_t IUsbTrace::GetVScriptEngine(sv script)
{
    return ResultToUInt64(method(kGetVScriptEngine).asks().text(script).send().result());
}

std::int64_t IUsbTrace::GetPacketsCount() { return ResultToInt64(method(kGetPacketsCount).asks().send().result()); }

void IUsbTrace2::SaveAs(sv path) { method(kSaveAs).text(path).send(); }

std::int64_t IUsbTrace6::IsLevelDecodeFinished(std::int64_t level)
{
    return ResultToInt64(method(kIsLevelDecodeFinished).asks().i4(level).send().result());
}

void IUsbTrace12::ExportUSB4TunneledProtocolTraffic(sv path, std::uint8_t protocol)
{
    method(kExportUSB4TunneledProtocolTraffic).text(path).vtInt(protocol).send();
}
