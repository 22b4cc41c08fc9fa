#pragma once
// The words of a DP tunnel the chapter 10 fixture and its procedures pass
// around: link rates and lane counts (their values are the register codes of
// the DP capability fields), bandwidth granularity, recording kinds, adapter
// pairs and path indexes, and the options of a path set-up and of a bandwidth
// handshake.
#include <cstdint>

enum DPLinkRate : std::uint8_t
{
    RBR = 0,
    HBR = 1,
    HBR2 = 2,
    HBR3 = 3,
    UHBR10 = 4,
    UHBR13_5 = 5,
    UHBR20 = 6,
};

enum DPLaneCount : std::uint8_t
{
    OneLane = 0,
    TwoLanes = 1,
    FourLanes = 2,
};

// The Granularity field of ADP_DP_CS_2: 0.25, 0.5 or 1.0 Gbps per count.
enum Granularity : std::uint8_t
{
    GRANULARITY_0_25_GBPS = 0,
    GRANULARITY_0_5_GBPS = 1,
    GRANULARITY_1_GBPS = 2,
};

// The recording options of a DP trace; 3 names none.
enum RecordDPTrace : std::uint8_t
{
    AuxOnly = 0,
    MainOnly = 1,
    All = 2,
    SWLI = 4,
    ClockSync = 5,
};

// 1 switches the tested link's TMU on for DP tunnelling; anything else off.
enum EDPTunnelingTMUMode : std::uint8_t
{
    DP_TMU_OFF = 0,
    DP_TMU_ON = 1,
};

// Which DP adapters the DP routers chose: the first pair or the second one.
enum DPPathAdapterNumbers : std::uint8_t
{
    DP_FIRST_ADAPTERS = 0,
    DP_SECOND_ADAPTERS = 1,
};

// The index of a path among the paths up; its lane HopIDs are 8 + 2n and 9 + 2n.
enum NumDPPathsUp : std::uint8_t
{
    DP_FIRST_PATH = 0,
    DP_SECOND_PATH = 1,
};

// 0: MST Capability cleared in the DP OUT capabilities given to the DP IN adapter.
enum MST : std::uint8_t
{
    MST_DISABLED = 0,
    MST_ENABLED = 1,
};

// 0: USB4 flag and the handshake; 1: Thunderbolt 3 compatible; 2: USB4 flag, no handshake.
enum DP_CM : std::uint8_t
{
    DP_CM_USB4_HANDSHAKE = 0,
    DP_CM_TBT3 = 1,
    DP_CM_USB4_NO_HANDSHAKE = 2,
};

// 0: enabled with every field; 1: not touched; 2: CMMS and the NRD fields only.
enum DP_BW_Allocation_Mode : std::uint8_t
{
    DP_BW_MODE_FULL = 0,
    DP_BW_MODE_UNTOUCHED = 1,
    DP_BW_MODE_NRD_ONLY = 2,
};

enum AllocateBW : std::uint8_t
{
    FullBW = 0,
    SeventyFivePercentBW = 1,
};
