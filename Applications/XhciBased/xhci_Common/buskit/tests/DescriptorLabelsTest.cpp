/*
 * Checks the text built for one descriptor from its own bytes and, for class-specific types, from
 * the interface it sits in. Each table row becomes one parameterised test, which copies the row's
 * bytes, views them through descriptor structs and compares the whole label with the expected
 * string. The rows cover standard descriptors, video class descriptors, BOS capabilities and
 * descriptors that end before their fields do. Two plain tests then call the endpoint text helpers
 * and the per-class label helpers directly.
 */
#include "BuskitTestSupport.h"
#include "DescriptorFixtures.h"
#include "buskit/UsbHelper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace fixtures;

namespace {

// Views the bytes in place without copying them, so the vector must outlive the returned
// reference. The vector may be shorter than the struct: the row {0x00} holds one byte, and code
// given this reference may read no further than bLength allows.
const ZEL_USB_COMMON_DESCRIPTOR& Header(const Bytes& bytes)
{
    return *reinterpret_cast<const ZEL_USB_COMMON_DESCRIPTOR*>(bytes.data());
}

struct LabelCase {
    // Becomes the last part of the test name, so it must be unique within one instantiation and
    // use just letters, digits and underscores.
    const char* name;
    Bytes descriptor;
    // The interface the descriptor belongs to. An empty optional makes the test pass a null
    // context, which is different from passing an interface that is too short.
    std::optional<Bytes> interface;
    const char* label;
};

class Labels : public BuskitTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(Labels, GenerateDescriptorLabel)
{
    const Bytes descriptor = GetParam().descriptor;
    // Copied because GetParam() is const while the context pointer below is not. The local copy
    // also keeps the bytes alive until the label has been generated.
    std::optional<Bytes> interface = GetParam().interface;
    auto* context =
        interface ? reinterpret_cast<ZEL_USB_INTERFACE_DESCRIPTOR*>(interface->data()) : nullptr;
    // The whole string is compared, so punctuation and number formats count too. An endpoint's
    // packet size appears as the raw 16-bit field in decimal and hex: bytes 0x00, 0x14 are read
    // low byte first as 0x1400, printed as 5120.
    EXPECT_EQ(CUsbHelper::GenerateDescriptorLabel(Header(descriptor), context, ZEL_USB_SPEED_UNKNOWN),
              GetParam().label);
}

// Class 0x0E with subclass 1 selects the video control names, while subclass 2 in the next
// constant selects the streaming names. Other subclasses get no video label.
const Bytes kVideoControl = Interface(0, 0, 0x0E, 0x01);
const Bytes kVideoStreaming = Interface(1, 0, 0x0E, 0x02);
// Protocol 0x20 makes the interface label say "USB Audio 2". In the rows below, 0x30 gives "USB
// Audio 3" plus a subclass name, and 0x00 gives "<unknown>".
const Bytes kAudio = Interface(0, 0, 0x01, 0x01, 0x20);

// The first byte is bLength and matches the five bytes given. The subtype at offset 2 picks the
// name, and the meaning of that subtype depends on the interface passed with it.
Bytes ClassSpecific(uint8_t type, uint8_t subtype) { return {0x05, type, subtype, 0x00, 0x00}; }
// Three bytes just reach the capability type at offset 2. With bLength 2 that byte is not there,
// and the label becomes "BOS Capability <SHORT DESCRIPTOR: bLength=2>".
Bytes Capability(uint8_t capabilityType) { return {0x03, 0x10, capabilityType}; }

// Most of these rows pass no interface, since a standard type is named from its own bytes. The
// eUSB2 companion row does pass a video interface and still expects the standard name, so standard
// types must be recognised before the class-specific lookup takes over. An interface with an
// unknown video subclass keeps its number and alternate setting and just loses the suffix.
INSTANTIATE_TEST_SUITE_P(
    Standard, Labels,
    ::testing::Values(
        LabelCase{"Device", {0x12, 0x01, 0x00, 0x02, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {}, "Device"},
        LabelCase{"Configuration", Config(), {}, "Configuration"},
        LabelCase{"DeviceQualifier", {0x0A, 0x06, 0, 2, 0, 0, 0, 64, 1, 0}, {}, "Device Qualifier"},
        LabelCase{"OtherSpeed", {0x09, 0x07, 0, 0, 0, 0, 0, 0, 0}, {}, "Other Speed Configuration"},
        LabelCase{"Bos", Bos(0), {}, "BOS"},
        LabelCase{"Companion", {0x06, 0x30, 0, 0, 0, 0}, {}, "SuperSpeed Endpoint Companion"},
        LabelCase{"PlusCompanion", {0x08, 0x31, 0, 0, 0, 0, 0, 0}, {}, "SuperSpeedPlus Isochronous Endpoint Companion"},
        LabelCase{"Eusb2CompanionInsideVideo", {0x08, 0x12, 0, 0, 0, 0, 0, 0}, kVideoControl,
                  "eUSB2 Isochronous Endpoint Companion"},
        LabelCase{"VideoControlInterface", kVideoControl, {}, "Interface: Num=0, Alt=0 (Video Control)"},
        LabelCase{"HidInterface", Interface(3, 1, 0x03), {}, "Interface: Num=3, Alt=1 (HID)"},
        LabelCase{"VideoSubclass3HasNoSuffix", Interface(0, 0, 0x0E, 0x03), {}, "Interface: Num=0, Alt=0"},
        LabelCase{"VendorInterface", Interface(2, 0, 0xFF), {}, "Interface: Num=2, Alt=0 (Vendor Specific)"},
        LabelCase{"Audio2", kAudio, {}, "Interface: Num=0, Alt=0 (USB Audio 2)"},
        LabelCase{"AudioUnknownProtocol", Interface(0, 0, 0x01, 0x01, 0x00), {},
                  "Interface: Num=0, Alt=0 (USB Audio <unknown>)"},
        LabelCase{"Audio3Midi", Interface(0, 0, 0x01, 0x03, 0x30), {}, "Interface: Num=0, Alt=0 (USB Audio 3 - MIDI)"},
        LabelCase{"Audio3UnknownSubclass", Interface(0, 0, 0x01, 0x05, 0x30), {},
                  "Interface: Num=0, Alt=0 (USB Audio 3 - <UNKNOWN AUDIO 3 SUBCLASS)"},
        LabelCase{"InterruptEndpoint", Endpoint(0x81, 0x03, 0x1400, 4), {},
                  "Interrupt Endpoint: Address=0x81 (IN), wMaxPacketSize=5120 (0x1400), bInterval=4 (0x04)"},
        LabelCase{"BulkEndpoint", Endpoint(0x02, 0x02, 0x0200, 0), {},
                  "Bulk Endpoint: Address=0x02 (OUT), wMaxPacketSize=512 (0x0200), bInterval=0 (0x00)"},
        LabelCase{"Association", Association(0, 2), {}, "Interface Association: Initial=0, Count=2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same bytes can need different labels. Type 0x24 with subtype 3 is "Output Term" inside a
// video control interface but "<UNKNOWN DESCRIPTOR>" with no interface. Inside a video interface
// an unknown subtype still gets the UVC prefix, and a string descriptor inside a streaming
// interface gets a UVC text of its own. Audio interfaces and video subclass 3 fall back to the
// general unknown label.
INSTANTIATE_TEST_SUITE_P(
    ClassSpecific, Labels,
    ::testing::Values(
        LabelCase{"WithoutInterface", ClassSpecific(0x24, 3), {}, "<UNKNOWN DESCRIPTOR>"},
        LabelCase{"VideoControlOutputTerm", ClassSpecific(0x24, 3), kVideoControl, "UVC Control Interface: Output Term"},
        LabelCase{"VideoControlUnknownSubtype", ClassSpecific(0x24, 8), kVideoControl,
                  "UVC Control Interface: <unknown control interface>"},
        LabelCase{"VideoControlEndpoint", ClassSpecific(0x25, 1), kVideoControl, "UVC Control Endpoint"},
        LabelCase{"VideoStreamingVp8Simulcast", ClassSpecific(0x24, 24), kVideoStreaming,
                  "UVC Streaming Interface: VP8 Simulcast Format"},
        LabelCase{"VideoStreamingSubtypeZero", ClassSpecific(0x24, 0), kVideoStreaming,
                  "UVC Streaming Interface: <unknown streaming interface>"},
        LabelCase{"StringInsideVideoStreaming", {0x04, 0x03, 0x41, 0x00}, kVideoStreaming,
                  "<Unknown UVC Streaming Descriptor>"},
        LabelCase{"InsideAudio", ClassSpecific(0x24, 1), kAudio, "<UNKNOWN DESCRIPTOR>"},
        LabelCase{"InsideVideoSubclass3", ClassSpecific(0x24, 1), Interface(0, 0, 0x0E, 0x03), "<UNKNOWN DESCRIPTOR>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Known capability types are not one unbroken run: 11 and 17 have names, while 12, 14 and 15
// between them do not. Types 0 and 18 lie just outside the named values. The last row shows that a
// video interface context does not turn a capability into a UVC label.
INSTANTIATE_TEST_SUITE_P(
    BosCapability, Labels,
    ::testing::Values(LabelCase{"Usb2Extension", Capability(2), {}, "BOS Capability (USB 2 Extension)"},
                      LabelCase{"Ptm", Capability(11), {}, "BOS Capability (Precision Time Measurement (PTM))"},
                      LabelCase{"FirmwareStatus", Capability(17), {}, "BOS Capability (Firmware Status)"},
                      LabelCase{"Type0", Capability(0), {}, "BOS Capability (<unknown capability descriptor>)"},
                      LabelCase{"Type12", Capability(12), {}, "BOS Capability (<unknown capability descriptor>)"},
                      LabelCase{"Type14", Capability(14), {}, "BOS Capability (<unknown capability descriptor>)"},
                      LabelCase{"Type15", Capability(15), {}, "BOS Capability (<unknown capability descriptor>)"},
                      LabelCase{"Type18", Capability(18), {}, "BOS Capability (<unknown capability descriptor>)"},
                      LabelCase{"InsideVideoInterface", Capability(3), kVideoControl, "BOS Capability (SuperSpeed)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Descriptor bytes are untrusted: a label never reads past bLength.
INSTANTIATE_TEST_SUITE_P(
    Short, Labels,
    ::testing::Values(
        LabelCase{"ZeroLength", {0x00}, {}, "<SHORT DESCRIPTOR: bLength=0>"},
        LabelCase{"OneByte", {0x01}, kVideoControl, "<SHORT DESCRIPTOR: bLength=1>"},
        LabelCase{"Interface", {0x05, 0x04, 0x00, 0x00, 0x01}, {}, "Interface <SHORT DESCRIPTOR: bLength=5>"},
        LabelCase{"Endpoint", {0x04, 0x05, 0x81, 0x03}, {}, "Endpoint <SHORT DESCRIPTOR: bLength=4>"},
        LabelCase{"Association", {0x03, 0x0B, 0x00}, {}, "Interface Association <SHORT DESCRIPTOR: bLength=3>"},
        LabelCase{"Capability", {0x02, 0x10}, {}, "BOS Capability <SHORT DESCRIPTOR: bLength=2>"},
        LabelCase{"VideoControlWithoutSubtype", {0x02, 0x24}, kVideoControl,
                  "UVC Control Interface <SHORT DESCRIPTOR: bLength=2>"},
        LabelCase{"ShortInterfaceContext", ClassSpecific(0x24, 3), Bytes{0x05, 0x04, 0x00, 0x00, 0x00},
                  "<UNKNOWN DESCRIPTOR>"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndpointTextCase {
    uint8_t address;
    uint8_t attributes;
    const char* type;
    const char* direction;
};

TEST(EndpointTexts, TypeAndDirection)
{
    // Direction comes from the top bit of the address, so 0x81 and 0x83 are IN. The transfer type
    // is the low two bits of the attributes: 0xFF & 0x03 is 3, Interrupt, so the bits above must
    // be masked off before the type is chosen.
    const EndpointTextCase cases[] = {
        {0x00, 0x00, "Control", "OUT"}, {0x81, 0x01, "Isoch", "IN"},
        {0x02, 0x02, "Bulk", "OUT"},    {0x83, 0xFF, "Interrupt", "IN"},
    };
    for (const auto& c : cases) {
        const Bytes bytes = Endpoint(c.address, c.attributes);
        // The reference points into the local vector, so both string checks have to run inside the
        // same loop pass.
        const auto& endpoint = *reinterpret_cast<const ZEL_USB_ENDPOINT_DESCRIPTOR*>(bytes.data());
        EXPECT_STREQ(CUsbHelper::GetEpTypeString(endpoint, 0), c.type);
        EXPECT_STREQ(CUsbHelper::GetEpDirString(endpoint), c.direction);
    }
}

// The first member of the returned pair says whether the helper recognised the descriptor. False
// comes with an empty string, which leaves the choice of a fallback text to the caller.
TEST(ClassLabels, AudioAndUnknownSubclassAreNotRecognised)
{
    const Bytes descriptor = ClassSpecific(0x24, 1);
    EXPECT_EQ(CUsbHelper::GenerateUACDescriptorLabel(Header(descriptor), 1, 0x20), std::make_pair(false, std::string()));
    EXPECT_EQ(CUsbHelper::GenerateUVCDescriptorLabel(Header(descriptor), 3), std::make_pair(false, std::string()));
    // Capability type 99 has no name, yet the result is true, because the BOS helper supplies an
    // "<unknown capability descriptor>" text itself. The temporary vector lives until the full
    // expression ends, so the reference from Header() stays usable during the call.
    EXPECT_TRUE(CUsbHelper::GenerateBOSCapabilityDescriptorLabel(Header(Capability(99))).first);
}

} // namespace
