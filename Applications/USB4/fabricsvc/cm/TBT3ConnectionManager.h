#pragma once
// TBT3ConnectionManager: enumerates routers in TBT3-compatible mode, where
// USB4 enumeration does not apply: depth, upstream adapter and topology ID go
// into the router space, and a device router's upstream USB4 port gets its
// port region marked in the vendor capability with VSEC ID 6. No state.

class TBT3ConnectionManager
{
public:
    TBT3ConnectionManager() = default;
    ~TBT3ConnectionManager() = default;

    // passive: the PASSIVE argument of the reads of ROUTER_CS_1 to ROUTER_CS_3 and of their write.
    void enumerateTBT3Host(const char* route, bool passive);
    void enumerateTBT3Device(const char* route, bool passive);
};
