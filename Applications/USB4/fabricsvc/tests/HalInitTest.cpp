// The HAL's initialisation and release on a bench, the logic manager's rings,
// and the library's plain-named exports.
#include "HalFixture.h"

#include "KestrelTestSupport.h"
#include "LibraryExports.h"
#include "conformkit/input/PromptObserver.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "hal/internal/HalState.h"

#include <dlfcn.h>

namespace {

using HalInitTest = HalTest;

TEST_F(HalInitTest, InitialisesAndReleasesTwiceInOneProcess)
{
    Install(TwoDeepBench());
    EXPECT_FALSE(HALIsUSB4HostInitialized());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
        EXPECT_TRUE(HALIsUSB4HostInitialized());
        unsigned int value = 0;
        EXPECT_EQ(HALReadDwordFromUSB4ConfigurationSpace(kDevice2Text, 0, "DEVICE", 0, &value, PASSIVE_PROCESS,
                                                         EXERCISER_NO_DELAY),
                  TEST_STATUS_PASS);
        EXPECT_EQ(HALRelease(), TEST_STATUS_PASS);
        EXPECT_FALSE(HALIsUSB4HostInitialized());
        EXPECT_EQ(hal::ManagerPointer(), nullptr);
    }
    EXPECT_EQ(HALRelease(), TEST_STATUS_PASS) << "a release without a HAL";
}

TEST_F(HalInitTest, WithoutAHostInterfaceInitFailsAndReleaseCleansUp)
{
    //   no host interface at all
    Install(BenchBuilder());
    EXPECT_EQ(HALInit(0), TEST_STATUS_ABORT);
    EXPECT_TRUE(Logged("Kestrel.sys Error"));
    EXPECT_FALSE(HALIsUSB4HostInitialized());
    EXPECT_EQ(HALRelease(), TEST_STATUS_PASS);
    EXPECT_EQ(hal::ManagerPointer(), nullptr);
}

TEST_F(HalInitTest, ASecondInitWithoutReleaseFails)
{
    InitOn(TwoDeepBench());
    EXPECT_NE(HALInit(0) & TEST_STATUS_ABORT, 0u);
    EXPECT_TRUE(Logged("Core init error.  Aborting test."));
    EXPECT_FALSE(HALIsUSB4HostInitialized()) << "the manager it had was replaced";
}

TEST_F(HalInitTest, ABenchOfTwelveRingsGetsTwelveOfEachKind)
{
    InitOn(TwoDeepBench());
    HALLogicManager& manager = hal::Manager();
    for (std::size_t ring = 0; ring < HALLogicManager::RING_TABLE_SIZE; ++ring) {
        EXPECT_EQ(manager.TxRings()[ring] != nullptr, ring < 12) << ring;
        EXPECT_EQ(manager.RxRings()[ring] != nullptr, ring < 12) << ring;
    }
    EXPECT_TRUE(manager.getUSB4ControlPortAccess(true)->IsInitialized());
}

TEST_F(HalInitTest, AfterAnUnsetThePortCannotBeReachedUntilTheHostInterfaceIsSetAgain)
{
    InitOn(TwoDeepBench());
    HALLogicManager& manager = hal::Manager();
    manager.unsetHostInterfaceAccessDevice();
    EXPECT_EQ(ThrownText([&] { manager.getUSB4ControlPortAccess(false); }),
              "Internal error:  HI interface not initialized");
    manager.setHostInterfaceAccessDevice();
    EXPECT_TRUE(manager.getUSB4ControlPortAccess(false)->IsInitialized());
    EXPECT_EQ(ThrownText([&] { manager.setHostInterfaceAccessDevice(); }),
              "Internal error:  HI interface is already initialized");
}

TEST_F(HalInitTest, FunctionsBeforeInitFailClearly)
{
    Install(TwoDeepBench());
    unsigned int value = 0;
    EXPECT_EQ(ThrownText([&] {
                  HALReadDwordFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", 0, &value, PASSIVE_PROCESS,
                                                         EXERCISER_NO_DELAY);
              }),
              "Read from config space failed");
    EXPECT_TRUE(Logged("HAL Error: the HAL is not initialized (no successful HALInit)"));
}

TEST_F(HalInitTest, InitAndReleaseExportAndMinimalHelpers)
{
    Install(TwoDeepBench());
    EXPECT_EQ(FabricSvcHalInitRelease(), 1);
    EXPECT_FALSE(HALIsUSB4HostInitialized());
    EXPECT_EQ(FabricSvcMinimalCleanup(), 1);
    EXPECT_FALSE(CAppState::HelperCreated());
    EXPECT_EQ(FabricSvcMinimalInit(), 1);
    EXPECT_TRUE(CAppState::HelperCreated());
    EXPECT_EQ(HALSwitchDriverPOC(), 0u);
    EXPECT_EQ(HALRollBackDriverPOC(), 0u);
}

TEST(HalExports, PlainNamesCarryNoDecoration)
{
    benchtest::ExpectExports("libfabricsvc.so", {{"KestrelLibDoNothing", 1}});
    void* library = dlopen("libfabricsvc.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    for (char const* name : {"HALInit", "HALRelease", "HALInitLib", "HALIsUSB4HostInitialized",
                             "HALGetPortNumberFromUSB4ConfigSpaceReadRequest", "HALSendUSB4ErrorNotificationAck",
                             "HALGetHotPluggedStatus", "SetRingManagerTimeout", "showVIDPIDListMessageWindow",
                             "FabricSvcMinimalInit"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "HALReadDwordFromUSB4ConfigurationSpace"), nullptr) << "overloads keep C++ names";
    dlclose(library);
}

} // namespace

namespace {

// Answers every prompt in the operator's place, and keeps what it was asked.
class ChoosingOperator : public CPromptObserver
{
public:
    explicit ChoosingOperator(CPromptAnswer answer) : m_answer(std::move(answer)), m_previous(InstallPromptObserver(this)) {}
    ~ChoosingOperator() override { InstallPromptObserver(m_previous); }
    std::optional<CPromptAnswer> PromptRaised(CPromptQuestion const& question) override
    {
        m_asked.push_back(question);
        return m_answer;
    }
    void PromptClosed(CPromptQuestion const&, CPromptAnswer const&, bool) override {}

    std::vector<CPromptQuestion> m_asked;

private:
    CPromptAnswer m_answer;
    CPromptObserver* m_previous;
};

// The application state with a console prompt object.
using HostRouterChoice = kestreltest::KestrelTest;

TEST_F(HostRouterChoice, TheOperatorPicksAHostRouterByVendorAndProduct)
{
    CPromptAnswer picked;
    picked.items = {1};
    ChoosingOperator hands(picked);
    EXPECT_EQ(showVIDPIDListMessageWindow({0x00021234u, 0x15EA8086u}), 0x15EA8086u);
    ASSERT_EQ(hands.m_asked.size(), 1u);
    EXPECT_EQ(hands.m_asked[0].text, "Select host router.");
    EXPECT_EQ(hands.m_asked[0].items, (std::vector<std::string>{"VID 1234/PID 0002", "VID 8086/PID 15ea"}));
}

TEST_F(HostRouterChoice, NoChoiceMeansNoHostInterface)
{
    CPromptAnswer cancelled;
    cancelled.state = EUserInputState::ClosedUserRejected;
    ChoosingOperator hands(cancelled);
    for (std::vector<unsigned int> const& identifiers : {std::vector<unsigned int>{0x00021234u}, std::vector<unsigned int>{}})
        EXPECT_EQ(ThrownText([&] { showVIDPIDListMessageWindow(identifiers); }),
                  "Host Interface was not found.\n    Make sure that Norvane compliance driver (Kestrel.sys) was "
                  "installed correctly.");
}

} // namespace
