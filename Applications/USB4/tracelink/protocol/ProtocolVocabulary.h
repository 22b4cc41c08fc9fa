#pragma once
// Every name the remote analyzer protocol uses, held once.
#include <array>
#include <cstdint>
#include <string_view>

namespace tracelink {

// Framing.
inline constexpr std::string_view kRequestTag = "TLApi";
inline constexpr std::size_t kRequestLengthBytes = 2;
inline constexpr std::size_t kResponseLengthBytes = 4;
// The request's length field has 16 bits.
inline constexpr std::uint32_t kMaxRequestText = 0xFFFF;
// Beyond this a response length is taken for garbage, not allocated.
inline constexpr std::uint32_t kMaxResponseText = 1u << 24;

// Keys of a request, of a parameter and of a response.
inline constexpr const char* kKeyRoot = "root";
inline constexpr const char* kKeyMethod = "method";
inline constexpr const char* kKeyFunction = "function";
inline constexpr const char* kKeyId = "id";
inline constexpr const char* kKeyResult = "result";
inline constexpr const char* kKeyParameters = "parameters";
inline constexpr const char* kKeyType = "type";
inline constexpr const char* kKeyValue = "value";
inline constexpr const char* kKeyError = "error";
inline constexpr const char* kKeyVtype = "vtype";
inline constexpr const char* kKeyReturnValue = "return_value";
inline constexpr const char* kKeyVersionType = "version_type";

inline constexpr const char* kRootValue = "Usb";

// Functions of the remote API itself (sent with id 0).
inline constexpr const char* kFunctionCreateInstance = "CreateInstance";
inline constexpr const char* kFunctionCleanup = "Cleanup";

// Parameter type names that requests carry.
inline constexpr const char* kTypeBstr = "VT_BSTR";
inline constexpr const char* kTypeI2 = "VT_I2";
inline constexpr const char* kTypeI4 = "VT_I4";
inline constexpr const char* kTypeI8 = "VT_I8";
inline constexpr const char* kTypeInt = "VT_INT";
inline constexpr const char* kTypeVariant = "VT_VARIANT";

// Every VARENUM type name, in the enumeration's order.
inline constexpr std::array<std::string_view, 47> kVariantTypeNames = {
    "VT_EMPTY", "VT_NULL", "VT_I2", "VT_I4", "VT_R4", "VT_R8", "VT_CY", "VT_DATE", "VT_BSTR", "VT_DISPATCH",
    "VT_ERROR", "VT_BOOL", "VT_VARIANT", "VT_UNKNOWN", "VT_DECIMAL", "VT_I1", "VT_UI1", "VT_UI2", "VT_UI4",
    "VT_I8", "VT_UI8", "VT_INT", "VT_UINT", "VT_VOID", "VT_HRESULT", "VT_PTR", "VT_SAFEARRAY", "VT_CARRAY",
    "VT_USERDEFINED", "VT_LPSTR", "VT_LPWSTR", "VT_RECORD", "VT_INT_PTR", "VT_UINT_PTR", "VT_FILETIME",
    "VT_BLOB", "VT_STREAM", "VT_STORAGE", "VT_STREAMED_OBJECT", "VT_STORED_OBJECT", "VT_BLOB_OBJECT",
    "VT_CF", "VT_CLSID", "VT_VERSIONED_STREAM", "VT_BSTR_BLOB", "VT_VECTOR", "VT_ARRAY",
};

// Remote method names, in the vocabulary's order.
inline constexpr const char* kGetVersion = "GetVersion";
inline constexpr const char* kOpenFile = "OpenFile";
inline constexpr const char* kSaveAs = "SaveAs";
inline constexpr const char* kStartRecording = "StartRecording";
inline constexpr const char* kStopRecording = "StopRecording";
inline constexpr const char* kStopRecordingAndWaitForTrace = "StopRecordingAndWaitForTrace";
inline constexpr const char* kGetHardwareInfo = "GetHardwareInfo";
inline constexpr const char* kApplyRecordingOptions = "ApplyRecordingOptions";
inline constexpr const char* kIsRestartRequired = "IsRestartRequired";
inline constexpr const char* kRestartAnalyzer = "RestartAnalyzer";
inline constexpr const char* kStartUSB4Generation = "StartUSB4Generation";
inline constexpr const char* kStopUSB4Generation = "StopUSB4Generation";
inline constexpr const char* kResumeUSB4Generation = "ResumeUSB4Generation";
inline constexpr const char* kWaitForUSB4GenerationIdle = "WaitForUSB4GenerationIdle";
inline constexpr const char* kWaitForUSB4GenerationPauseTag = "WaitForUSB4GenerationPauseTag";
inline constexpr const char* kGetName = "GetName";
inline constexpr const char* kGetPacketsCount = "GetPacketsCount";
inline constexpr const char* kAddComplianceVersion = "AddComplianceVersion";
inline constexpr const char* kIsLevelDecodeFinished = "IsLevelDecodeFinished";
inline constexpr const char* kExportUSB4TunneledProtocolTraffic = "ExportUSB4TunneledProtocolTraffic";
inline constexpr const char* kGetVScriptEngine = "GetVScriptEngine";
inline constexpr const char* kOpenUserFile = "OpenUserFile";
inline constexpr const char* kCloseUserFile = "CloseUserFile";
inline constexpr const char* kSeekUserFile = "SeekUserFile";
inline constexpr const char* kGetUserFileSize = "GetUserFileSize";
inline constexpr const char* kWriteUserFile = "WriteUserFile";
inline constexpr const char* kReadUserFile = "ReadUserFile";
inline constexpr const char* kCreateUserFolder = "CreateUserFolder";
inline constexpr const char* kRunVScript = "RunVScript";
inline constexpr const char* kStop = "Stop";
inline constexpr const char* kGetScriptVar = "GetScriptVar";
inline constexpr const char* kSetScriptVar = "SetScriptVar";
inline constexpr const char* kGetRecordingOptions = "GetRecordingOptions";
inline constexpr const char* kSetInformationString = "SetInformationString";
inline constexpr const char* kUsbUnplugPlug = "UsbUnplugPlug";
inline constexpr const char* kLoad = "Load";
inline constexpr const char* kSave = "Save";
inline constexpr const char* kChangeUsbRecordingOptionSetting = "ChangeUsbRecordingOptionSetting";
inline constexpr const char* kBindUnit = "BindUnit";
inline constexpr const char* kGetConnectedAnalyzersSN = "GetConnectedAnalyzersSN";
// Named by the protocol, sent by no request of this system.
inline constexpr const char* kGetRawData = "GetRawData";
inline constexpr const char* kGetUsbPacket = "GetUsbPacket";

} // namespace tracelink
