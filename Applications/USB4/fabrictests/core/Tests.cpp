/*
 * Prepares what a fabric test needs to know before it runs: the roles of the routers on the link,
 * the product's abilities declared in the VIF, and the analyzer's folders. The constructor does
 * this in a fixed order, roles first and then the VIF fields, the speed before the fields that
 * depend on it. Absent fields fall back to defaults, so a test can read the members without
 * checking each one. The remaining methods work on the live set-up: they read router configuration
 * space or start the analyzer.
 */
#include "fabrictests/core/Tests.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/DoThrow.h"

#include <exception>
#include <optional>
#include <string>

// The three folders are static and thus shared by all tests. They are empty until a constructor
// fills them, and each new object sets them again.
CSafeString Tests::ANALYZER_FILES_PATH;
CSafeString Tests::EXERCISER_DEVICE_PATH;
CSafeString Tests::EXERCISER_HOST_PATH;
CSafeString Tests::ANALYZER_REC_OPTIONS_FILE("LogicalLayer.rec");
CSafeString Tests::SNAPSHOT_ANALYZER_REC_OPTIONS_FILE("snapshot.rec");

namespace {

// All ones stands for no component. A signed index of -1 widened to 64 bits gives the same value.
constexpr std::uint64_t kNoComponent = ~std::uint64_t{0};
constexpr const char* kTestsRouterIndexField = "vif:USB4_Router_Index";

// Router configuration space: dword 1 points at the first router capability,
// whose first dword says with bit 29 that time synchronisation is absent.
constexpr unsigned short TESTS_ROUTER_CS_1 = 1;
// Only the low 8 bits of the dword are the pointer; the rest must be masked off before it is used
// as an offset.
constexpr std::uint32_t ROUTER_CS_1_CAP_POINTER_MASK = 0xFF;
constexpr std::uint32_t ROUTER_CAP_NO_TMU = 1u << 29;

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// The analyzer folder joined with "Exerciser" and the side, with a trailing separator.
CSafeString ExerciserFolder(const CSafeString& analyzerFolder, const char* side)
{
    // With "/a" or "/a/" and the side "Host" the result is "/a/Exerciser/Host/". An empty folder
    // gets no leading separator and gives the relative path "Exerciser/Host/".
    std::string path = analyzerFolder.get();
    if (!path.empty() && path.back() != '/')
        path += '/';
    return CSafeString(path + "Exerciser/" + side + "/");
}

// The offset counts dwords, not bytes, in the router's own configuration space.
std::uint32_t ReadRouterDword(const Router& router, unsigned short offset)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(router.m_topologyId.ToHALFormatString().get(), 0, "DEVICE", offset, &value,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

} // namespace

// The component is looked up through the parameter rather than m_vif, so it does not depend on the
// order in which the members are initialised. Without a VIF the component is an empty node, and
// the abilities keep the zero and false values given here.
Tests::Tests(SETUP_TYPE setupType, CVendorInfoFile* vif, std::uint64_t componentIndex)
    : m_setup(setupType),
      m_vifComponent(vif != nullptr ? vif->GetComponent(componentIndex) : pugi::xml_node()),
      m_vif(vif),
      m_vifComponentIndex(componentIndex),
      m_numRetimers(0),
      m_usb4MaxSpeed(0),
      m_tbt3Compatible(0),
      m_cl0sSupport(0),
      m_cl1Support(0),
      m_cl2Support(0),
      m_tmuSupported(false),
      m_asymTxSupported(false),
      m_asymRxSupported(false),
      m_usb4Version(0),
      m_cl0sKnown(false),
      m_cl1Known(false),
      m_cl2Known(false),
      m_testAnalyzer(ANALYZER_LECROY),
      m_dfpRole(ROLE_HOST_UUT),
      m_ufpRole(ROLE_HOST_UUT),
      m_rutRole(ROLE_HOST_UUT),
      m_testDirection(0),
      m_secondDfpRole(ROLE_HOST_UUT),
      m_secondUfpRole(ROLE_HOST_UUT)
{
    CUSB4Helper* helper = Usb4Helper();
    ANALYZER_FILES_PATH = AnalyzersManager::getAnalyzerPath(m_testAnalyzer.m_analyzerType);
    EXERCISER_DEVICE_PATH = ExerciserFolder(ANALYZER_FILES_PATH, "Device");
    EXERCISER_HOST_PATH = ExerciserFolder(ANALYZER_FILES_PATH, "Host");
    // Throws for a set-up type it has no row for, in which case no object is constructed.
    SetRoles();
    // The readers below use m_vif without checking it, so they may run only inside this test.
    if (m_vif != nullptr) {
        VIFGetNumberOfRetimers();
        VIFGetUSB4MaxSpeed();
        VIFGetTBTCompatibility();
        VIFGetSleepStateSupport();
        VIFGetTMUSupport();
        // Reads the fields only for a Gen 4 product: it needs the speed first.
        VIFGetAsymmetricSupport();
        VIFGetUSB4Version();
        PrintVIFVars();
    }
    helper->PrintAnalyzerVerbosity();
}

Tests::~Tests() = default;

void Tests::SetRoles()
{
    struct RoleRow
    {
        SETUP_TYPE type;
        SETUP_ROUTER_ROLE dfp;
        SETUP_ROUTER_ROLE ufp;
        SETUP_ROUTER_ROLE rut;
    };
    // In each row the third role repeats whichever of the first two is the unit under test. A new
    // set-up type needs a row here, or construction ends with the abort below.
    static constexpr RoleRow kRoles[] = {
        {AN_HOST_DFP1, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HOST_UUT},
        {EX_HOST_DFP1, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HOST_UUT},
        {AN_HUB_UFP1, ROLE_HOST_COMPLIANT, ROLE_HUB_UUT, ROLE_HUB_UUT},
        {EX_HUB_UFP1, ROLE_HOST_COMPLIANT, ROLE_HUB_UUT, ROLE_HUB_UUT},
        {EX_HUB_UFP2, ROLE_HOST_COMPLIANT, ROLE_HUB_UUT, ROLE_HUB_UUT},
        {EX_HUB_DFP1, ROLE_HOST_COMPLIANT, ROLE_HUB_UUT, ROLE_HUB_UUT},
        {AN_HUB_DFP1, ROLE_HUB_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HUB_UUT},
        {AN_HUB_DFP2, ROLE_HUB_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HUB_UUT},
        {AN_DEV_UFP1, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, ROLE_DEVICE_UUT},
        {EX_DEV_UFP1, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, ROLE_DEVICE_UUT},
    };
    const SETUP_TYPE type = m_setup.m_setupType;
    // Set before the early return, so the direction is valid for SETUP_FROM_HARDWARE too.
    m_testDirection = isDFPSetupType(type) ? TEST_DIRECTION_DFP : TEST_DIRECTION_UFP;
    // This type has no fixed roles. They stay at ROLE_HOST_UUT from the constructor until
    // something else assigns them.
    if (type == SETUP_FROM_HARDWARE)
        return;
    for (const RoleRow& row : kRoles) {
        if (row.type == type) {
            m_dfpRole = row.dfp;
            m_ufpRole = row.ufp;
            m_rutRole = row.rut;
            return;
        }
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  invalid router setup:  %d\n",
                                 static_cast<int>(type));
}

// The component field, or nothing (then logged under the status).
static std::optional<std::uint32_t> ComponentField(const Tests& tests, const char* name, TEST_STATUS status)
{
    return getVIFComponentNumericValue(*tests.m_vif, tests.m_vifComponentIndex, name, status);
}

// A field of the VIF router element that the component names, or nothing.
static std::optional<unsigned long> RouterField(const Tests& tests, const char* name)
{
    // Two steps: the port component holds the number of its router, and the field is then read
    // from that router's element. With an index of 1, for instance, the value comes from
    // GetRouter(1). Without an index no router is read.
    const std::optional<std::uint32_t> router = ComponentField(tests, kTestsRouterIndexField, TEST_STATUS_FAIL);
    if (!router)
        return std::nullopt;
    return tests.m_vif->DoGetNumericValue(name, tests.m_vif->GetRouter(*router));
}

void Tests::VIFGetNumberOfRetimers()
{
    m_numRetimers = ComponentField(*this, "vif:USB4_Num_Retimers", TEST_STATUS_FAIL).value_or(0);
}

void Tests::VIFGetUSB4MaxSpeed()
{
    // The codes are 0 for Gen 2, 1 for Gen 3 and anything higher for Gen 4. A missing field counts
    // as 0 and so as Gen 2.
    m_usb4MaxSpeed =
        static_cast<std::int32_t>(ComponentField(*this, "vif:USB4_Max_Speed", TEST_STATUS_FAIL).value_or(0));
}

void Tests::VIFGetTBTCompatibility()
{
    m_tbt3Compatible = ComponentField(*this, "vif:USB4_TBT3_Compatibility_Supported", TEST_STATUS_FAIL).value_or(0);
}

void Tests::VIFGetSleepStateSupport()
{
    struct SleepField
    {
        const char* name;
        std::uint32_t Tests::*value;
        bool Tests::*known;
    };
    // Pairs each field name with the members it fills, so that one loop serves all three states.
    static constexpr SleepField kFields[] = {
        {"vif:USB4_CL0s_State_Supported", &Tests::m_cl0sSupport, &Tests::m_cl0sKnown},
        {"vif:USB4_CL1_State_Supported", &Tests::m_cl1Support, &Tests::m_cl1Known},
        {"vif:USB4_CL2_State_Supported", &Tests::m_cl2Support, &Tests::m_cl2Known},
    };
    for (const SleepField& field : kFields)
        this->*field.value = 0;
    // The values are already 0 at this point, and without a component there is nothing to look up.
    if (m_vifComponentIndex == kNoComponent)
        return;
    for (const SleepField& field : kFields) {
        // These fields may be absent, so that is logged with a pass status. The known flag tells
        // the cases apart: a declared 0 gives known and 0, an absent field gives not known and 0.
        if (const std::optional<std::uint32_t> value = ComponentField(*this, field.name, TEST_STATUS_PASS)) {
            this->*field.known = true;
            this->*field.value = *value;
        }
    }
}

void Tests::VIFGetTMUSupport()
{
    // Here a missing field means supported; only a declared 0 turns it off. Without any VIF this
    // method does not run, and the member stays false.
    m_tmuSupported = true;
    if (const std::optional<unsigned long> value = RouterField(*this, "vif:USB4_Time_Sync_Protocol_Supported"))
        m_tmuSupported = *value != 0;
}

void Tests::VIFGetAsymmetricSupport()
{
    m_asymTxSupported = false;
    m_asymRxSupported = false;
    // Must run after VIFGetUSB4MaxSpeed. For codes 0 and 1 both flags stay false and the fields
    // are not looked up, so their absence is not logged as a failure.
    if (m_usb4MaxSpeed <= 1)
        return;
    if (const std::optional<std::uint32_t> tx =
            ComponentField(*this, "vif:USB4_Asymmetric_3_Tx_Support", TEST_STATUS_FAIL))
        m_asymTxSupported = *tx != 0;
    if (const std::optional<std::uint32_t> rx =
            ComponentField(*this, "vif:USB4_Asymmetric_3_Rx_Support", TEST_STATUS_FAIL))
        m_asymRxSupported = *rx != 0;
}

void Tests::VIFGetUSB4Version()
{
    // 0 remains when the router or its field is missing, and PrintVIFVars then shows Version 1.0;
    // only the value 1 is shown as Version 2.0.
    m_usb4Version = 0;
    if (const std::optional<unsigned long> value = RouterField(*this, "vif:USB4_Spec_Version"))
        m_usb4Version = static_cast<std::uint32_t>(*value);
}

void Tests::PrintVIFVars()
{
    // An empty node tests false, so nothing is printed when the index led to no component.
    if (!m_vifComponent)
        return;
    const std::optional<CVIFField> label = m_vif->GetSingleField("vif:Port_Label", m_vifComponent);
    const bool gen4 = m_usb4MaxSpeed > 1;
    // Kept in named strings because the log call takes their c_str(). Below Gen 4 they are empty
    // and the two lines vanish from the output.
    const std::string asymTx = gen4 ? std::string("\n\tAsymmetric Tx Support = ") + YesNo(m_asymTxSupported) : "";
    const std::string asymRx = gen4 ? std::string("\n\tAsymmetric Rx Support = ") + YesNo(m_asymRxSupported) : "";
    const char* speed = m_usb4MaxSpeed == 0 ? "Gen 2" : m_usb4MaxSpeed == 1 ? "Gen 3" : "Gen 4";
    Log().Info("Information from VIF component (USB4 port):\n\tPort Label = %s\n\tVersion = %s\n\tretimers = "
               "%d\n\tUSB4 Max Speed = %s\n\tTBT Compatible = %s\n\tTMU Support = %s%s%s\n",
               label ? label->m_value.get() : "", m_usb4Version == 1 ? "USB4 Version 2.0" : "USB4 Version 1.0",
               static_cast<int>(m_numRetimers), speed, YesNo(m_tbt3Compatible != 0), YesNo(m_tmuSupported),
               asymTx.c_str(), asymRx.c_str());
}

// Asks the router itself, unlike m_tmuSupported, which repeats the VIF's declaration and is not
// changed here. If dword 1 reads 0x12345605, the mask leaves 5, and dword 5 is read next. The
// answer is yes when bit 29 (0x20000000) of that dword is clear.
bool Tests::isTMUSupported()
{
    const Router& rut = m_setup.getRouter(m_setup.getRouterTypeUnderTest());
    const std::uint32_t capability = ReadRouterDword(rut, TESTS_ROUTER_CS_1) & ROUTER_CS_1_CAP_POINTER_MASK;
    return (ReadRouterDword(rut, static_cast<unsigned short>(capability)) & ROUTER_CAP_NO_TMU) == 0;
}

void Tests::ReadExerciserRouterCSToGenerateReadInTrace()
{
    // The value is dropped on purpose: the read is made for the traffic it causes, which then
    // appears in the trace.
    ReadRouterDword(m_setup.getRouter(ROLE_EXERCISER_DOWNSTREAM), 0);
}

bool Tests::analyzerUsable() const
{
    return m_testAnalyzer.m_analyzersManager.isAnalyzerConnected(m_testAnalyzer.m_analyzerType, ANALYZER_PRIMARY) &&
           !m_testAnalyzer.m_notUsingAnalyzer;
}

bool Tests::initAnalyzer(AnalyzerUsageType usage)
{
    // A direct connection involves no analyzer, so the result is false without any error being
    // reported.
    if (usage == USAGE_DIRECT_CONNECT)
        return false;
    try {
        return m_testAnalyzer.initializeAnalyzer(usage, REPORT_ANALYZER_FAILURE);
    } catch (const std::exception& error) {
        // A secondary unit where none belongs is the operator's to fix: let the test end.
        if (m_testAnalyzer.m_analyzersManager.isAnalyzerConnected(m_testAnalyzer.m_analyzerType,
                                                                   ANALYZER_SECONDARY) &&
            !m_testAnalyzer.m_notUsingAnalyzer && usage != USAGE_TWO_ANALYZERS)
            throw;
        Usb4Helper()->PrintStdExceptionMessage(error, TEST_STATUS_FAIL, false);
        return false;
    } catch (TEST_STATUS status) {
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ERROR, "Analyzer initialization failed.", false);
        return false;
    }
}
