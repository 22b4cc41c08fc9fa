#include "hostchecks/checks/HaltEndpointTest.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "hostprobe/device/XhciDevice.h"

#include <optional>

namespace {

constexpr std::uint16_t kHaltBit = 1u << 0;

bool StepFailed(RETURN_CODE code) { return ReturnCodeFailed(code) && (code & RETURN_CODE_WARNING) == 0; }

// One endpoint's halt test: its address, its result so far and the log.
class HaltTest {
public:
    HaltTest(CXhciDevice& device, std::uint8_t address) : m_Device(device), m_Address(address) {}

    // GET_STATUS: whether the halt bit is set; none when the request failed.
    std::optional<bool> Halted()
    {
        std::uint16_t status = 0;
        const RETURN_CODE code = m_Device.GetStatus(TS_RECIPIENT_ENDPOINT, m_Address, sizeof(status), &status);
        if (StepFailed(code)) {
            Fail(code, "Endpoint GetStatus request failed for endpoint 0x%02X\n");
            return std::nullopt;
        }
        return (status & kHaltBit) != 0;
    }
    void ClearHalt()
    {
        if (const RETURN_CODE code = m_Device.ClearEndPointHalt(m_Address, false); StepFailed(code))
            Fail(code, "Clearing feature endpoint halt failed for endpoint 0x%02X\n");
    }
    void SetHalt()
    {
        if (const RETURN_CODE code = m_Device.HaltEndPoint(m_Address); StepFailed(code))
            Fail(code, "Setting feature endpoint halt failed for endpoint 0x%02X\n");
    }
    // GET_STATUS after a request: the halt bit as wanted logs `then`; the
    // other way fails with `otherwise`; a failed read logs its own failure.
    void Expect(bool halted, const char* then, const char* otherwise)
    {
        if (const std::optional<bool> state = Halted(); state && *state == halted)
            Info(then);
        else if (state)
            Fail(RETURN_CODE_FAILED, otherwise);
    }
    void Info(const char* format) { m_Log.Write(TEST_STATUS_PASS, format, m_Address); }
    void Fail(RETURN_CODE code, const char* format)
    {
        m_Log.Write(TEST_STATUS_ERROR, format, m_Address);
        m_Result = code;
    }
    RETURN_CODE Result() const { return m_Result; }

private:
    ZelLogger& m_Log = *CAppState::Log();
    CXhciDevice& m_Device;
    std::uint8_t m_Address;
    RETURN_CODE m_Result = 0;
};

} // namespace

RETURN_CODE ZelDevice_HaltEndPointTest(CXhciDevice& device, std::uint8_t endpointAddress)
{
    HaltTest test(device, endpointAddress);
    if (test.Halted().value_or(false)) {
        test.Info("Endpoint 0x%02X is currently halted\n");
        test.ClearHalt();
        test.Expect(false, "Endpoint is no longer halted for endpoint 0x%02X\n",
                    "Could not clear endpoint halt for endpoint 0x%02X\n");
    } else {
        test.Info("Endpoint is currently not halted for endpoint 0x%02X\n");
    }

    test.Info("Setting feature endpoint halt for endpoint 0x%02X\n");
    test.SetHalt();
    test.Expect(true, "Endpoint is halted for endpoint 0x%02X\n", "Endpoint could not be halted for endpoint 0x%02X\n");

    test.Info("Clearing feature endpoint halt for endpoint 0x%02X\n");
    test.ClearHalt();
    test.Expect(false, "Endpoint is no longer halted for endpoint 0x%02X\n",
                "Could not clear feature endpoint halt for endpoint 0x%02X\n");
    return test.Result();
}
