#include "tracelink/remote/IVScriptEngine.h"

#include "tracelink/protocol/ProtocolVocabulary.h"
#include "tracelink/protocol/ResultConversions.h"

using namespace tracelink;

int IVScriptEngine::RunVScript() { return ResultToInt(method(kRunVScript).asks().send().result()); }

void IVScriptEngine::Stop() { method(kStop).send(); }

CSafeString IVScriptEngine::GetScriptVar(sv name) { return method(kGetScriptVar).asks().text(name).send().result(); }

void IVScriptEngine::SetScriptVar(sv name, sv value) { method(kSetScriptVar).text(name).arg(kTypeI4, value).send(); }
