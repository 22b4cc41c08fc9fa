#pragma once
// A set-up router whose adapters are known by type: built as a copy of the
// set-up router, it reads the type of every adapter and keeps one adapter
// object per adapter number with its capability offsets.
#include "fabrictests/setup/SetupRouter.h"
#include "fabrictests/setup/TunnelingAdapter.h"
#include "groundwork/SafeString.h"

#include <cstdint>
#include <memory>
#include <vector>

class TunnelingRouter : public Router
{
public:
    // Copies the Router part, then enumerates the adapters.
    explicit TunnelingRouter(const Router& router);
    ~TunnelingRouter() override;

    void enumerateAdapters();
    // Null for 0; throws for 255 and an out-of-range error beyond the list.
    TunnelingAdapter* getAdapter(std::uint8_t adapterNumber) const;

    // m_topologyId in HAL text form, taken once at construction.
    CSafeString m_routeString;
    // Element i is the adapter numbered i + 1.
    std::vector<std::unique_ptr<TunnelingAdapter>> m_adapters;
};
