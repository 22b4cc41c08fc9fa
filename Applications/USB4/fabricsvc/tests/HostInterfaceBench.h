#pragma once
// The system's own chain on a simulated host interface, linked as the HAL
// links it: register window, driver wrapper and register manager, opened
// through libkestrellib on a bench the test builds.

#include "FabricTestSupport.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/hostif/HostInterface.h"
#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/hostif/KestrelDriver.h"
#include "fabricsvc/hostif/KestrelMng.h"

class HostInterfaceTest : public LoggingTest
{
protected:
    //   [Host] host interface 0000:00:0d.2, 12 rings
    explicit HostInterfaceTest(BenchBuilder const& builder = BenchBuilder().host());

    // The window from the driver.
    void Open() { m_access.initInterface(); }
    std::string LastError() const { return KestrelDriver::GetLastErrorDescription().std_string(); }
    // Register writes the bench saw since the mark.
    std::size_t WritesSince(std::uint64_t mark) const;

    ScopedBench m_bench;
    HostInterface& m_hi;
    HostInterfaceAccess m_access;
    KestrelDriver m_driver;
    KestrelMng m_mng{m_access, m_driver};
};
