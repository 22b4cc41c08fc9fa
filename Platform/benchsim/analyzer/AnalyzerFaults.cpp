#include "benchsim/analyzer/AnalyzerFaults.h"

namespace analyzerfaults {

const FaultSwitch kErrorReply{
    "analyzer.reply.error",
    "every call is refused with an \"error\" reply; the client reports \"Lecroy API failed\""};
const FaultSwitch kNumericResult{
    "analyzer.reply.numeric_result",
    "results come as JSON numbers, not text; the client logs \"Result is an unknown format.\""};
const FaultSwitch kMalformedReply{
    "analyzer.reply.malformed",
    "replies are cut before their closing brace; the client reports a response JSON parse error"};
const FaultSwitch kZeroLengthReply{
    "analyzer.reply.zero_length",
    "replies announce a length of zero; the client reports a response of length zero"};
const FaultSwitch kSilentReply{
    "analyzer.reply.silent",
    "requests are read and never answered; the client's receive times out and the connection is lost"};
const FaultSwitch kTruncatedReply{
    "analyzer.reply.truncated",
    "the connection closes half-way through each reply; the client's receive fails and the connection is lost"};
const FaultSwitch kOutdatedVersion{
    "analyzer.version.outdated",
    "the analyzer software reports version 9.50; the version check asks for an update"};
const FaultSwitch kPrimaryOnIdlePort{
    "analyzer.cabling.primary_on_idle_port",
    "the operator cables the first unit the analyzer lists (the primary) on an idle port, where no link comes up: its "
    "trace holds no record, and the protocol background check of the primary trace finds too few packets (TD 6.008)"};
const FaultSwitch kSecondaryOnIdlePort{
    "analyzer.cabling.secondary_on_idle_port",
    "the operator cables the second unit the analyzer lists (the secondary) on an idle port, where no link comes up: "
    "its trace holds no record, and the protocol background check of the secondary trace finds too few packets "
    "(TD 6.008)"};
const FaultSwitch kScriptFails{
    "analyzer.script.verdict_fails",
    "every verification script reports a failure whatever the trace holds; the test's trace checks fail"};

} // namespace analyzerfaults
