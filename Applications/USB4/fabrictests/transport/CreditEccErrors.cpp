#include "fabrictests/transport/CreditEccErrors.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/Tests.h"
#include "groundwork/FormattedString.h"
#include "procedures/internal/LinkFields.h"

namespace {

constexpr const char* kEccRule = "===========================\n";

} // namespace

CreditEccPort::CreditEccPort(Tests& fixture) : m_loopback(fixture)
{
    m_loopback.setUp(FLOW_CONTROL_DEDICATED, FORCE_TEST_CREDITS_1);
}

std::uint32_t CreditEccPort::readCount() const
{
    ConfigLog().Info("Reading ADP_CS_8 %s", m_loopback.route().get());
    return linkfields::ReadPort(m_loopback.route().std_string(), m_loopback.port(), linkfields::ADP_CS_8);
}

void CreditEccPort::tearDown() { m_loopback.tearDown(); }

void CreditEccBanner(const char* title)
{
    ConfigLog().Info("\n%s", kEccRule);
    ConfigLog().Info(title);
    ConfigLog().Info(kEccRule);
}

void CheckEccCount(std::uint32_t value, std::uint32_t expected, std::initializer_list<EUSB4_Assertions> requirements)
{
    if (value == expected) {
        ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, "Field %s verified to be %d", kEccCountName,
                          static_cast<int>(value));
        return;
    }
    ConfigLog().Write(TEST_STATUS_ERROR, "Field %s is %d.  Expected %d.", kEccCountName, static_cast<int>(value),
                      static_cast<int>(expected));
    for (const EUSB4_Assertions requirement : requirements)
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
}

void RunCreditEccTest(ExerciserTest& test, ExerciserFiles& dfpFiles, ExerciserFiles& ufpFiles, const char* shortName,
                      const std::function<void()>& steps, const std::function<void()>& afterFinish)
{
    const bool ufp = test.ufp();
    ExerciserFiles& files = ufp ? ufpFiles : dfpFiles;
    files.m_runName = CFormattedString("%s %s", shortName, ufp ? "UFP" : "DFP").Text();
    const SETUP_TYPE type = test.setupType();
    if (type != EX_HOST_DFP1 && type != EX_HUB_DFP1 && type != EX_HUB_UFP2)
        test.refuseSetup();
    const bool dfpRan = test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X2),
                                  MakeEnumParams({0, 0, 0, 0, 0, 0, 0, 1, 0}), RunOnLanes::BothLanes, nullptr,
                                  AbortExerciser::Yes, steps});
    if (dfpRan && !ufp)
        afterFinish();
}

ExerciserTestInfo CreditEccTestInfo(const char* title, const char* shortName)
{
    ExerciserTestInfo info{title, shortName, &MakeTestsFixture, {EX_HUB_UFP2}};
    info.verboseNote = false;
    return info;
}
