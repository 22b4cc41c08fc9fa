// Bulk transfers through the compliance test device, and control transfers
// whose data stage runs on one of its endpoints, on the bench. Faults and the
// lines that catch them:
//
//   fault                                test                          line                                           requirement
//   xhci.compliance.loopback_drops_byte  bulk loopback                 "Read loopback failed  for size (0x0001)"       none
//                                                                      "Loopback write/read buffer compare failure"   none
//   no compliance device                 bulk out, bulk loopback       "Failed to find USB 3.2 compliance device"      none
#include "HostchecksFixture.h"

#include "buskit/DriverEvent.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/procedures/AsyncControlTransfer.h"
#include "hostchecks/procedures/EndpointHelpers.h"
#include "hostchecks/procedures/TunneledBulk.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/endpoint/UsbEndPoint.h"

#include <algorithm>

namespace {

// The compliance device accepts this vendor request with eight bytes of data, while it answers the
// next one with a stall. The tests use the pair to get a good and a refused request through the
// same path.
constexpr std::uint8_t kControlWrite = 0x5B;
constexpr std::uint8_t kUnknownVendorRequest = 0x7F;
constexpr RETURN_CODE kStall = 0x80004008u;

class Transfers : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   [compliance test device at `speed`]   with the fault, when one is given
    CXhciTestServices& Open(UsbSpeed speed, const char* fault = nullptr)
    {
        return OpenWith(UsbDeviceSpec::Compliance(speed), fault);
    }
    //   [xHCI]
    //     1 |
    //   [plain device, Gen2x1]
    CXhciTestServices& OpenPlain() { return OpenWith(UsbDeviceSpec::Device(UsbSpeed::Gen2x1), nullptr); }

    // Looks up the status of each recorded line by the line's own text. Checking for zero failures
    // this way also catches messages a test does not name.
    std::size_t Count(TEST_STATUS status) const
    {
        // Kept in a local so that both iterators come from one and the same vector.
        const std::vector<std::string> lines = Lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return StatusOf(line) == status; }));
    }

private:
    CXhciTestServices& OpenWith(UsbDeviceSpec device, const char* fault)
    {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, std::move(device));
        builder.operatorRules({Choose("Please select USB Device to test", 0)});
        // The fault goes into the bench before Install, so it is already in force while the suite
        // starts. The loopback fault lets the start through and shows up in the transfers.
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 1, 0, 0, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper()->GetTestServices();
    }
};

// Success is not 0 here: the result is the byte count of the last write, 1028. A caller has to
// test for failure and not compare with zero.
TEST_F(Transfers, TheLoopbackSeriesComesBackWhole)
{
    CXhciTestServices& services = Open(UsbSpeed::Gen2x1);
    std::uint8_t write = 0;
    std::uint8_t read = 0;
    const RETURN_CODE result = BulkLoopbackForUSB3Tunneling(services, &write, &read);
    EXPECT_EQ(result, 1028u) << "the last write's completion: its byte count";
    EXPECT_NE(write, 0);
    EXPECT_NE(read, 0);
    EXPECT_TRUE(Logged("Sending 0001 byte"));
    // "Sending 0001 byte" is also the beginning of "Sending 0001 bytes", so the line above alone
    // would accept the wrong plural.
    EXPECT_FALSE(Logged("Sending 0001 bytes"));
    EXPECT_TRUE(Logged("Receiving 1028 bytes"));
    EXPECT_EQ(Count(TEST_STATUS_FAIL), 0u);
}

//   the device loops every transfer back one byte short (xhci.compliance.loopback_drops_byte)
TEST_F(Transfers, AShortLoopbackFailsEveryCompare)
{
    CXhciTestServices& services = Open(UsbSpeed::Gen2x1, "xhci.compliance.loopback_drops_byte");
    // Both output pointers may be null when the caller does not want the endpoints' values.
    EXPECT_EQ(BulkLoopbackForUSB3Tunneling(services, nullptr, nullptr), RETURN_CODE_FAILED);
    EXPECT_EQ(StatusOf("Read loopback failed  for size (0x0001)"), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("Loopback write/read buffer compare failure"), TEST_STATUS_FAIL);
    EXPECT_FALSE(Logged("Write loopback failed")) << "the writes themselves went through";
    // Every endpoint it took is given back, its reserved partners too.
    EXPECT_EQ(BulkLoopbackForUSB3Tunneling(services, nullptr, nullptr), RETURN_CODE_FAILED);
    EXPECT_FALSE(Logged("Could not Find Loopback Pair EndPoints"));
}

// The write series returns nothing, so the log is the one place its outcome can be read. Aborts
// are counted as well as failures because a missing device is reported as an abort.
TEST_F(Transfers, TheWriteSeriesGoesOut)
{
    CXhciTestServices& services = Open(UsbSpeed::Gen2x1);
    BulkOutForUSB3Tunneling(services);
    EXPECT_TRUE(Logged("Sending 0001 byte write"));
    EXPECT_TRUE(Logged("Sending 1028 byte write"));
    EXPECT_EQ(Count(TEST_STATUS_FAIL), 0u);
    EXPECT_EQ(Count(TEST_STATUS_ABORT), 0u);
}

// The loopback returns 0 when there is no compliance device, which is not an error code. The abort
// line and the absence of any sending line tell it apart from a run that moved data.
TEST_F(Transfers, WithoutAComplianceDeviceNothingIsSent)
{
    CXhciTestServices& services = OpenPlain();
    // A value other than 0 shows that the output is not even cleared on this path.
    std::uint8_t write = 0xAA;
    EXPECT_EQ(BulkLoopbackForUSB3Tunneling(services, &write, nullptr), 0u);
    BulkOutForUSB3Tunneling(services);
    EXPECT_EQ(StatusOf("Failed to find USB 3.2 compliance device"), TEST_STATUS_ABORT);
    EXPECT_EQ(write, 0xAA) << "left untouched";
    EXPECT_FALSE(Logged("Sending"));
}

// SetUp opens the bench first, then takes the endpoint from its services, and last the driver and
// the device. The tests build their transfer manager from these three.
class AsyncControl : public Transfers {
protected:
    //   [xHCI]
    //     1 |
    //   [compliance test device, Gen1x1]   its first OUT endpoint opened
    void SetUp() override
    {
        CXhciTestServices& services = Open(UsbSpeed::Gen1x1);
        // A failure here skips the test body, but TearDown still runs. The endpoint may then be
        // null, which CommonCloseEndpoints accepts.
        ASSERT_FALSE(ReturnCodeFailed(CommonGetEndpoint(services, m_EndPoint, TS_USB_ENDPOINT_TYPE(2), 0,
                                                        usb_speed::Gen1x1, 1024, UsbDirectionOut)));
        m_Driver = services.GetTSInterface();
        m_Device = XhciHelper()->GetDevice();
    }
    void TearDown() override { CommonCloseEndpoints(m_EndPoint, nullptr); }

    // The length is fixed at 8, so the data must point to at least eight bytes that stay alive
    // until the request is done.
    static TS_CONTROL_REQUEST VendorWrite(std::uint8_t request, std::uint8_t* data)
    {
        TS_CONTROL_REQUEST vendor;
        vendor.requestType = TS_REQUEST_VENDOR;
        vendor.request = request;
        vendor.outBuffer = data;
        vendor.outLength = 8;
        return vendor;
    }

    CEndPoint* m_EndPoint = nullptr;
    CTSInterface* m_Driver = nullptr;
    CXhciDevice* m_Device = nullptr;
    // The payload of the control request; m_Data is the separate buffer for the transfer on the
    // endpoint. As members both outlive the manager that a test creates, so a transfer still
    // running never points at a dead local.
    std::uint8_t m_Command[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t m_Data[8] = {};
};

// The status has three parts: the start of the data stage, the control request, and the
// completion. Started looks at the beginning of the transfer, and the third part carries the eight
// bytes moved.
TEST_F(AsyncControl, BothHalvesComplete)
{
    CAsyncControlTransferMgr manager(*m_Driver, *m_Device, *m_EndPoint);
    const AsyncTransferStatus status = manager.AsyncTransfer(VendorWrite(kControlWrite, m_Command), m_Data, 8, 5000);
    EXPECT_TRUE(AsyncTransferStarted(status));
    EXPECT_TRUE(AsyncTransferCompleted(status));
    EXPECT_EQ(std::get<2>(status), 8u) << "the data stage's byte count";
    EXPECT_FALSE(AsyncTransferSTALL(status));
    EXPECT_FALSE(AsyncTransferTimeout(status));
}

// The request is refused, so the whole transfer counts as not started and the third part keeps its
// failure value. The stall code itself stays readable in the second part.
TEST_F(AsyncControl, AStalledRequestIsNoStart)
{
    CAsyncControlTransferMgr manager(*m_Driver, *m_Device, *m_EndPoint);
    const AsyncTransferStatus status =
        manager.AsyncTransfer(VendorWrite(kUnknownVendorRequest, m_Command), m_Data, 8, 5000);
    EXPECT_EQ(std::get<1>(status), kStall);
    EXPECT_TRUE(AsyncTransferSTALL(status));
    EXPECT_FALSE(AsyncTransferStarted(status));
    EXPECT_EQ(std::get<2>(status), RETURN_CODE_FAILED) << "no completion is waited for";
}

// An endpoint without a driver interface cannot start its data stage.
TEST_F(AsyncControl, AFailedStartSendsTheRequestOnlyWithoutCancel)
{
    CEndPoint detached(static_cast<CTSInterface*>(nullptr));
    CAsyncControlTransferMgr manager(*m_Driver, *m_Device, detached);
    CDriverEvent event;
    // With the cancel flag set, the failed start of the data stage keeps the control request back,
    // and the second part remains at its failure value.
    const AsyncTransferStatus cancelled =
        manager.AsyncTransferStart(VendorWrite(kControlWrite, m_Command), m_Data, 8, &event, true, 5000);
    EXPECT_TRUE(ReturnCodeFailed(std::get<0>(cancelled)));
    EXPECT_EQ(std::get<1>(cancelled), RETURN_CODE_FAILED) << "no request sent";
    EXPECT_FALSE(AsyncTransferStarted(cancelled));
    EXPECT_FALSE(AsyncTransferCompleted(cancelled));

    // Without cancel the request goes out although its data stage never started. It succeeds on
    // its own, and the completion still reads as failed.
    const AsyncTransferStatus sent =
        manager.AsyncTransferStart(VendorWrite(kControlWrite, m_Command), m_Data, 8, &event, false, 5000);
    EXPECT_FALSE(ReturnCodeFailed(std::get<1>(sent)));
    EXPECT_EQ(std::get<2>(sent), RETURN_CODE_FAILED);
}

// A completion that never comes (an inert event) reads as "not implemented", not as a hang.
TEST_F(AsyncControl, AnEventNobodyCompletesEndsAtOnce)
{
    CAsyncControlTransferMgr manager(*m_Driver, *m_Device, *m_EndPoint);
    CDriverEvent event;
    EXPECT_EQ(manager.AsyncTransferComplete(event, true, 100), 0x80001000u);
}

} // namespace
