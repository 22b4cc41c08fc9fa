#pragma once
// What TD 5.003 and TD 5.004 share: the set-ups they take, their exerciser file sets, and on DFP
// set-ups a host-interface loopback path through the port under test (guarded while it stands)
// with that port's ECC error count (ADP_CS_8) read at the exerciser's pause tags.
#include "fabrictests/transport/ExerciserLoopback.h"
#include "fabricsvc/requirements/USB4Requirements.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

class ExerciserTest;
class Tests;
struct ExerciserFiles;
struct ExerciserTestInfo;

constexpr unsigned kEccPauseWaitMs = 60000;
constexpr const char* kEccCountName = "ECC Errors";

// The loopback path the exerciser's credit records and packets keep busy, and the count.
class CreditEccPort
{
public:
    // Sets the path up through the port to the exerciser; the guard tears it down if what follows throws.
    explicit CreditEccPort(Tests& fixture);
    // "Reading ADP_CS_8 %s", the count read.
    std::uint32_t readCount() const;
    // The path torn down, the guard disarmed.
    void tearDown();

private:
    ExerciserLoopback m_loopback;
};

// Part banners of both tests: the title between two rules of 27 equals signs.
void CreditEccBanner(const char* title);
// The count read against the one expected: a pass line, or an error line and the requirements.
void CheckEccCount(std::uint32_t value, std::uint32_t expected, std::initializer_list<EUSB4_Assertions> requirements);

// The test's run on DFP set-ups (its steps between the start and the finish) or on EX_HUB_UFP2
// (the exerciser run alone); any other set-up is refused. The run name is "<short name> DFP|UFP".
void RunCreditEccTest(ExerciserTest& test, ExerciserFiles& dfpFiles, ExerciserFiles& ufpFiles, const char* shortName,
                      const std::function<void()>& steps, const std::function<void()>& afterFinish);
// The test's identity: its UFP set-up is EX_HUB_UFP2.
ExerciserTestInfo CreditEccTestInfo(const char* title, const char* shortName);
