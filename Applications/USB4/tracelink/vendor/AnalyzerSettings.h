#pragma once
// The settings through which the operator points the analyzer interface at the analyzer
// computer and tunes it.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "conformkit/net/Socket.h"
#include "groundwork/SafeString.h"

// Names tried in order for the analyzer computer's address and port.
extern const std::array<std::string_view, 2> VNAME_ANALYZER_IP_ADDRESS;
extern const std::array<std::string_view, 2> VNAME_ANALYZER_PORT;

inline constexpr const char* kDefaultAnalyzerAddress = "127.0.0.1";
inline constexpr unsigned kDefaultAnalyzerPort = 5515;

namespace analyzersettings {

// The analyzer's own settings live under one absolute key; names below it.
inline constexpr const char* kUsbRawGeneration = "UsbRawGeneration";
inline constexpr const char* kAnalyzerDelay = "AnalyzerDelay";
// How long one socket transfer attempt may wait (ms), and how many attempts a transfer gets.
inline constexpr const char* kSocketTimeout = "AnalyzerSocketTimeout";
inline constexpr const char* kSocketAttempts = "AnalyzerSocketAttempts";
// The text that lets SetInformationString switch the exerciser function: the analyzer
// software's key, never written to the log.
inline constexpr const char* kExerciserAccessString = "ExerciserAccessString";
inline constexpr const char* kDefaultExerciserAccessString = "5C3F7A9E-2B41-4D8A-9E6C-1F0B7D2A4C63";

// "HKEY_LOCAL_MACHINE/Software/Norvane/Quorren/<name>".
CSafeString AbsoluteKey(const char* name);
// A decimal integer at the absolute key, when it is set.
std::optional<std::uint64_t> AbsoluteInteger(const char* name);
// The first of the names set among the run-time and application values.
std::optional<CSafeString> FirstFound(const std::array<std::string_view, 2>& names);
// The socket budget of the connection; the CSocket defaults unless set.
CSocketBudget SocketBudget();
CSafeString ExerciserAccessString();

} // namespace analyzersettings
