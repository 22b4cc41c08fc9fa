#pragma once
// The row tables of the DP adapter register checks, one per register (and,
// for the capability registers, per set of checks whose texts differ). The
// rows carry which checks they belong to; CheckDPRegister picks them.
#include "fabrictests/dptunnelling/DPFieldCheck.h"

#include <cstdint>
#include <span>

// A basic adapter register: its name, absolute dword and rows.
struct DPBasicRegister
{
    const char* name;
    std::uint16_t dword;
    DPRows rows;
};
extern const std::span<const DPBasicRegister> kDPBasicRegisters;

extern const DPRows kDPCs0Rows;
extern const DPRows kDPCs1Rows;
extern const DPRows kDPOutCs2Rows;
extern const DPRows kDPInCs2Rows;
extern const DPRows kDPInCs3Rows;
extern const DPRows kDPLocalCapRows;
// DP_REMOTE_CAP and DP_COMMON_CAP of a DP IN adapter with nothing attached
// share their rows up to "DSC Not Supported"; each has its own tail.
extern const DPRows kDPInCapabilityBeforeRows;
extern const DPRows kDPInRemoteCapBeforeTailRows;
extern const DPRows kDPInCommonCapBeforeTailRows;
extern const DPRows kDPOutRemoteCapBeforeRows;
extern const DPRows kDPOutCommonCapBeforeRows;
extern const DPRows kDPRemoteCapAfterRows;
extern const DPRows kDPCommonCapAfterRows;
extern const DPRows kDPInStatusRows;
extern const DPRows kDPOutStatusCtrlRows;
extern const DPRows kDPInCs8Rows;
extern const DPRows kDPOutCs8Rows;
extern const DPRows kDPInCs9Rows;
extern const DPRows kDPInCs10Rows;
extern const DPRows kDPInCs11Rows;
extern const DPRows kDPInCs12Rows;
extern const DPRows kDPInCs13Rows;
