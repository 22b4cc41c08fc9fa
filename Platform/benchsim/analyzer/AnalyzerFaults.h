#pragma once
// The analyzer server's fault switches; the bench file turns them on by name.
#include "benchsim/FaultSwitch.h"

namespace analyzerfaults {

extern const FaultSwitch kErrorReply;
extern const FaultSwitch kNumericResult;
extern const FaultSwitch kMalformedReply;
extern const FaultSwitch kZeroLengthReply;
extern const FaultSwitch kSilentReply;
extern const FaultSwitch kTruncatedReply;
extern const FaultSwitch kOutdatedVersion;
extern const FaultSwitch kScriptFails;
// By unit, in the order the analyzer lists them.
extern const FaultSwitch kPrimaryOnIdlePort;
extern const FaultSwitch kSecondaryOnIdlePort;

} // namespace analyzerfaults
