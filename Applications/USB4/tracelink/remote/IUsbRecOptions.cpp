#include "tracelink/remote/IUsbRecOptions.h"

#include "tracelink/protocol/ProtocolVocabulary.h"
#include "tracelink/protocol/ResultConversions.h"

using namespace tracelink;

void IUsbRecOptions::Load(sv file) { method(kLoad).text(file).send(); }

void IUsbRecOptions::Save(sv file) { method(kSave).text(file).send(); }

std::int64_t IUsbRecOptions2::ChangeUsbRecordingOptionSetting(int option, int value)
{
    return ResultToInt64(method(kChangeUsbRecordingOptionSetting).asks().i4(option).i4(value).send().result());
}
