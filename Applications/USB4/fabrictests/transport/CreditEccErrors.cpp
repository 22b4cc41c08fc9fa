#include "fabrictests/transport/CreditEccErrors.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "groundwork/FormattedString.h"
#include "procedures/internal/LinkFields.h"

namespace {

constexpr const char* kEccRule = "===========================\n";
constexpr unsigned short kEccHopId = 8;
constexpr unsigned short kEccRing = 1;
constexpr const char* kHostRouterRoute = "0 0 0 0 0 0 0";

CSafeString RouteOf(Router& router)
{
    RouteString route = router.m_topologyId;
    return route.ToHALFormatString();
}

} // namespace

CreditEccPort::CreditEccPort(Tests& fixture)
    : m_type(fixture.m_setup.m_setupType),
      m_rut(RouteOf(fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest()))),
      m_port(fixture.m_setup.getAdapterNumberForConnectedRouter(
          fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest()))),
      m_hostInterface(getHIAdapter(kHostRouterRoute)),
      m_guard{false, m_type, m_rut, m_port, m_hostInterface, kEccHopId, kEccRing, kEccRing}
{
    const CSafeString far = RouteOf(fixture.m_setup.getRouter(ROLE_EXERCISER_DOWNSTREAM));
    setupHostInterfaceLoopBackPath(m_rut, far, m_port, m_hostInterface, m_type, FLOW_CONTROL_DEDICATED,
                                   kEccHopId, kEccRing, kEccRing, FORCE_TEST_CREDITS_1, false, false, 0,
                                   CONFIGURE_RINGS);
    m_guard.m_active = true;
}

std::uint32_t CreditEccPort::readCount() const
{
    ConfigLog().Info("Reading ADP_CS_8 %s", m_rut.get());
    return linkfields::ReadPort(m_rut.std_string(), m_port, linkfields::ADP_CS_8);
}

void CreditEccPort::tearDown()
{
    tearDownHostInterfaceLoopBackPath(m_type, m_rut, m_port, m_hostInterface, kEccHopId, kEccRing, kEccRing,
                                      CONFIGURE_RINGS);
    m_guard.m_active = false;
}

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
