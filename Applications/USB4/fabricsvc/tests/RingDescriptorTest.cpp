#include "fabricsvc/traffic/DescriptorLayout.h"
#include "fabricsvc/traffic/MemoryManager.h"
#include "fabricsvc/traffic/RingDescriptor.h"

#include "FabricTestSupport.h"

#include <array>
#include <numeric>

namespace {

std::uint32_t ControlWord(IDescriptor const& descriptor) { return descriptor.GetBuffer(ring_descriptor::kControlWord); }

TEST(RingDescriptorTest, FieldsLandInTheirBits)
{
    const ReceiveDescriptor rx(0x1122334455667788ul, 0x123, PDF_READ, PDF_WRITE, true, true, false, true, 0xAB);
    EXPECT_EQ(ImageOf(rx), (std::vector<std::uint8_t>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x23, 0x21,
                                                        0xD1, 0xAB, 0, 0, 0, 0}));
    EXPECT_EQ(rx.Address(), 0x1122334455667788ul);
    EXPECT_EQ(rx.DataLength(), 0x123u);
    EXPECT_EQ(rx.SOFPDF(), PDF_READ);
    EXPECT_EQ(rx.EOFPDF(), PDF_WRITE);
    EXPECT_TRUE(rx.CRCError());
    EXPECT_TRUE(rx.BufferOverflow());
    EXPECT_FALSE(rx.DescriptorDone());
    EXPECT_TRUE(rx.InterruptEnable());
    EXPECT_EQ(rx.Offset(), 0xAB);
    EXPECT_EQ(rx.Type(), USB4_RECEIVE_DESCRIPTOR);

    const TransmitDescriptor tx(0x40, PDF_NOTIFICATION, PDF_HOT_PLUG, true, false, true, 3);
    EXPECT_EQ(ControlWord(tx), 0x03A35040u);
    EXPECT_EQ(tx.Address(), 0ul);
    EXPECT_EQ(tx.Type(), USB4_TRANSMIT_DESCRIPTOR);
}

TEST(RingDescriptorTest, DataLength4096IsStoredAsZero)
{
    TransmitDescriptor tx;
    tx.SetDataLength(4096);
    EXPECT_EQ(ring_descriptor::DataLength.Get(ControlWord(tx)), 0u);
    EXPECT_EQ(tx.DataLength(), 4096u);
    EXPECT_NE(tx.ToString().std_string().find("Data Length: 4096"), std::string::npos);
    TransmitDescriptor zero;
    zero.SetDataLength(0);
    EXPECT_EQ(ImageOf(zero), ImageOf(tx));
}

TEST(RingDescriptorTest, RefusedValuesLeaveTheDescriptorAsItWas)
{
    ReceiveDescriptor rx(0x1000, 64, PDF_READ, PDF_READ, false, false, false, false, 0);
    const auto before = ImageOf(rx);
    EXPECT_EQ(ThrownText([&] { rx.SetDataLength(4097); }),
              "Tried to set Rx Descriptor Data Length to 4097 bytes, which is greater than the maximum accepted Data "
              "Length (4096 bytes).");
    EXPECT_EQ(ThrownText([&] { rx.SetSOFPDF(EUSB4ControlProtocol(0x0F)); }),
              "Tried to set Rx Descriptor SOF PDF to 0xF, when the maximum SOF PDF is 0xE.");
    EXPECT_EQ(ThrownText([&] { rx.SetEOFPDF(EUSB4ControlProtocol(0x0F)); }),
              "Tried to set Rx Descriptor EOF PDF to 0xF, when the maximum EOF PDF is 0xE.");
    EXPECT_EQ(ImageOf(rx), before);
    rx.SetSOFPDF(EUSB4ControlProtocol(0x0E));
    EXPECT_EQ(rx.SOFPDF(), 0x0E);

    TransmitDescriptor tx;
    EXPECT_EQ(ThrownText([&] { tx.SetEOFPDF(EUSB4ControlProtocol(0x0F)); }),
              "Tried to set Tx Descriptor EOF PDF to 0xF, when the maximum EOF PDF is 0xE.");
}

TEST(RingDescriptorTest, ConstructorsCheckLengthThenSofThenEof)
{
    const auto pdf15 = EUSB4ControlProtocol(0x0F);
    EXPECT_EQ(ThrownText([&] { TransmitDescriptor(5000, pdf15, pdf15, false, false, false, 0); }),
              "Attempted to construct a Tx Descriptor with a Data Length of 5000 bytes, which is greater than the "
              "maximum accepted Data Length (4096 bytes).");
    EXPECT_EQ(ThrownText([&] { TransmitDescriptor(10, pdf15, pdf15, false, false, false, 0); }),
              "Attempted to construct a Tx Descriptor with a SOF PDF of 0xF, when the maximum SOF PDF is 0xE.");
    EXPECT_EQ(ThrownText([&] { ReceiveDescriptor(0, 10, PDF_READ, pdf15, false, false, false, false, 0); }),
              "Attempted to construct a Rx Descriptor with an EOF PDF of 0xF, when the maximum EOF PDF is 0xE.");
}

TEST(RingDescriptorTest, BufferOverflowAndRequestStatusAreOneBit)
{
    ReceiveDescriptor rx;
    rx.SetBufferOverflow(true);
    rx.SetRequestStatus(false);
    EXPECT_FALSE(rx.BufferOverflow());
    EXPECT_EQ(ControlWord(rx), 0u);
}

TEST(RingDescriptorTest, OffsetChangesOnlyItsByte)
{
    TransmitDescriptor tx(0x10, 100, PDF_READ, PDF_READ, true, true, true, 0);
    const std::uint32_t before = ControlWord(tx);
    tx.SetOffset(0xAB);
    EXPECT_EQ(ControlWord(tx), (before & 0x00FFFFFFu) | 0xAB000000u);
}

TEST(RingDescriptorTest, LoadingSixteenBytes)
{
    std::array<std::uint8_t, 16> bytes{};
    std::iota(bytes.begin(), bytes.end(), 0);
    ReceiveDescriptor rx;
    rx.SetBuffer(bytes.data(), 16, true);
    EXPECT_EQ(ImageOf(rx), (std::vector<std::uint8_t>{3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12}));
    const TransmitDescriptor tx(bytes.data(), 16);
    EXPECT_EQ(ImageOf(tx), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

    EXPECT_EQ(ThrownText([&] { rx.SetBuffer(bytes.data(), 15, false); }),
              "Internal Error: Buffer is not big enough to hold Rx Descriptor (Got Buffer of 15 bytes, need 16 bytes to "
              "construct Rx Descriptor)");
    EXPECT_EQ(ThrownText([&] { TransmitDescriptor(bytes.data(), 17); }),
              "Internal Error: Buffer is too big for Tx Descriptor (Got Buffer of 17 bytes, need 16 bytes to construct "
              "Tx Descriptor)");
    EXPECT_EQ(ThrownText([&] { rx.SetBuffer(nullptr, 16, false); }),
              "Internal Error: Tried to set Rx Descriptor buffer with null data.");
    EXPECT_THROW(rx.GetBuffer(4), ZelRunTimeException);
}

TEST(RingDescriptorTest, Texts)
{
    const ReceiveDescriptor rx(0x2000, 0, PDF_READ, PDF_WRITE, true, true, true, true, 8);
    EXPECT_STREQ(rx.ToString().get(),
                 "Rx Descriptor\n    Address: 0x2000  Data Length: 4096\n    SOF PDF: 0x1  EOF PDF: 0x2  Offset: 0x8"
                 "\n    Frame Has CRC Error\n    Packet/Frame exceeds available space in Data Buffer"
                 "\n    All Data has been written to Data Buffer\n    Interrupts on Data Buffer Completion Enabled");
    const TransmitDescriptor tx(0xABCDEF012ul, 20, PDF_NOTIFICATION, PDF_HOT_PLUG, false, true, false, 0);
    EXPECT_STREQ(tx.ToString().get(),
                 "Tx Descriptor \n    Address: 0xABCDEF012  Data Length: 20\n    SOF: 0x3  PDF: 0x5  Offset: 0x0"
                 "\n    Host Interface Adapter will update Transmission Status in Descriptor Done");
}

TEST(TrafficObjectTest, MemCpyDwordRevLeavesTheTailAsCopied)
{
    const std::array<std::uint8_t, 6> source{1, 2, 3, 4, 5, 6};
    std::array<std::uint8_t, 6> destination{};
    ITrafficObject::MemCpyDwordRev(destination.data(), source.data(), 6);
    EXPECT_EQ(destination, (std::array<std::uint8_t, 6>{4, 3, 2, 1, 5, 6}));
}

TEST(TrafficObjectTest, AllocatorRefusesZeroBytes)
{
    IMemoryManager* memory = MemoryManagerDispatcher::memoryManager();
    void* block = reinterpret_cast<void*>(1);
    unsigned long physical = 7;
    EXPECT_EQ(memory->allocUserMemory(&block, 0, 0, &physical), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(physical, 0ul);
    EXPECT_NE(memory->allocUserMemory(&block, 16, 0, nullptr), 0);
    EXPECT_EQ(memory->freeUserMemory(block), 1);
}

} // namespace
