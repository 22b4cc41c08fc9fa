#pragma once
// The running suite's state as the helpers see it; the engine sets the phase.
#include <cstdint>
#include <string>

class ZelSuiteRuntimeState
{
public:
    virtual ~ZelSuiteRuntimeState() = default;
    virtual bool IsValid() const = 0;
    virtual std::string FailureMessage() const = 0;

    // 0 init group, 1 main sequence, 2 exit group.
    std::int32_t m_Phase = 0;
};
