/*
 * Pins the exact wording that CUSB4Texts and two free functions produce for codes, register values
 * and their fallbacks. The plain tests compare returned strings, including overloads of one name
 * that are told apart by their argument types. The register tests go through the LoggingTest
 * fixture instead: a dump writes lines to the log, and Texts() collects them for comparison.
 * Expected strings include tabs, double spaces and line ends, so a change to a format or table has
 * to be matched here character for character.
 */
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"

#include "FabricTestSupport.h"

namespace {

using T = CUSB4Texts;

// The code is a plain number, so a row can hold a value for which the text table has no entry.
struct EventCase
{
    unsigned int code;
    char const* name;
    char const* description;
};

TEST(USB4TextsTest, EventCodeNamesAndDescriptions)
{
    // The rows cover three situations: name and description both known (0), description known but
    // no name (128 gives "Unknown Event Code: 0x80" beside "Inter-Domain Request"), and no table
    // row at all (3), where both lookups give the same unknown-code text.
    const EventCase cases[] = {
        {0, "ERR_CONN", "Adapter Disconnected"},
        {9, "ERR_NUA", "Found DFP-to-DFP Connection With Unenumerated Router"},
        {39, "ASYM_LINK", "Asymmetric Transition Completed"},
        {128, "Unknown Event Code: 0x80", "Inter-Domain Request"},
        {129, "Unknown Event Code: 0x81", "Inter-Domain Response"},
        {132, "Unknown Event Code: 0x84", "Received Unknown Packet"},
        {133, "Response Timed Out", "No Response Received from Router"},
        {255, "No Error", "No Notification Event Found (No Errors Reported)"},
        {3, "Unknown Event Code: 0x3", "Unknown Event Code: 0x3"},
    };
    for (EventCase const& c : cases) {
        // The returned string object is a temporary that lives until the end of the full
        // expression, so the pointer from get() may be compared here but not kept for later.
        EXPECT_STREQ(T::EventCodeStr(EUSB4EventCode(c.code)).get(), c.name) << c.code;
        EXPECT_STREQ(T::EventCodeDescription(EUSB4EventCode(c.code)).get(), c.description) << c.code;
    }
}

TEST(USB4TextsTest, DescriptionsWithEventInfo)
{
    // An integer second argument selects the overload that takes event info, since an int does not
    // convert implicitly to the enumeration of the other two-argument overload.
    EXPECT_STREQ(T::EventCodeDescription(ERR_LEN, 4).get(), "Size of Last Request to Adapter 4 Was Invalid");
    // This code has no text with a placeholder, so the 4 must not show up in the result.
    EXPECT_STREQ(T::EventCodeDescription(ERR_ENUM, 4).get(), "Found DFP-to-DFP Connection With Enumerated Router");
    // 0x35 is 0011 0101 in binary: the low four bits give connector 5, bit 4 gives IRQ_HPD 1 and
    // bit 5 gives Plug/Unplug 1.
    EXPECT_STREQ(T::EventCodeDescription(DP_CON_CHANGE, 0x35).get(),
                 "Change in DP Connection Status on Connector 5.  IRQ_HPD: 1  Plug/Unplug: 1");
    // For this code the info selects a whole sentence. 2 has one, while 7 falls through to the
    // reserved text with two hex digits.
    EXPECT_STREQ(T::EventCodeDescription(ROP_CMPLT, 2).get(), "Configuration Ready bit set to 1b.");
    EXPECT_STREQ(T::EventCodeDescription(ROP_CMPLT, 7).get(), "ROP_CMPLT Reserved: 07h");
}

TEST(USB4TextsTest, SentencesAboutTheRoutersAnswer)
{
    // With three arguments the adapter number ends up inside the description, which is then
    // embedded in the longer sentence.
    EXPECT_STREQ(T::EventCodeDescription(ERR_ADDR, RESPONSE_TO_REQUEST, 3).get(),
                 "Got ERR_ADDR Error from Router in Response to Request, indicating Unsupported Configuration Space "
                 "Address on Adapter 3.");
    // The enumeration as second argument is an exact match for the response overload, so no
    // adapter number is printed.
    EXPECT_STREQ(T::EventCodeDescription(ERR_LOCK, NOT_RESPONSE_TO_REQUEST).get(),
                 "Got ERR_LOCK Error from Router, indicating Locked Adapter.");
    // A notification reads the same whether or not it answers a request; unlike the error above,
    // it has no "in Response to Request".
    EXPECT_STREQ(T::EventCodeDescription(HP_ACK, RESPONSE_TO_REQUEST, 1).get(),
                 "Got HP_ACK Notification Packet from Router, indicating Hot Plug Acknowledgement for Adapter 1.");
    EXPECT_STREQ(T::EventCodeDescription(HOT_PLUG_EVENT_RECEIVED, RESPONSE_TO_REQUEST).get(),
                 "Internal Error: Hot Plug Event");
    // Without an event the response flag alone decides the sentence. After a timeout, checked
    // below with both flag values, it makes no difference.
    EXPECT_STREQ(T::EventCodeDescription(NO_ERROR, RESPONSE_TO_REQUEST).get(), "Router sent Response to Request.");
    EXPECT_STREQ(T::EventCodeDescription(NO_ERROR, NOT_RESPONSE_TO_REQUEST).get(), "No Notification Event Found.");
    EXPECT_STREQ(T::EventCodeDescription(RESPONSE_TIMED_OUT, NOT_RESPONSE_TO_REQUEST).get(),
                 "No Response from Router found. Request timed out.");
    EXPECT_STREQ(T::EventCodeDescription(RESPONSE_TIMED_OUT, RESPONSE_TO_REQUEST).get(),
                 "No Response from Router found. Request timed out.");
}

TEST(USB4TextsTest, ValueTablesAndTheirFallbacks)
{
    EXPECT_STREQ(T::CapabilityIDStr(TMU_CAPABILITY).get(), "TMU Capability");
    // Casting a bare number yields a value that has no row in the table, which forces the fallback
    // text.
    EXPECT_STREQ(T::CapabilityIDStr(ECapabilityID(2)).get(), "Unknown Capability");
    EXPECT_STREQ(T::AdapterStateStr(ADAPTER_STATE_CLD).get(), "CLd");
    EXPECT_STREQ(T::AdapterStateStr(EAdapterState(8)).get(), "Invalid Adapter State");
    EXPECT_STREQ(T::ControlPacketStr(USB4_INTER_DOMAIN).get(), "Inter-Domain Packet");
    // A named enumerator can lack a text too; it then gets the same fallback as an unknown number.
    EXPECT_STREQ(T::ControlPacketStr(USB4_ENHANCED_NOTIFICATION_ACK).get(), "Unknown Traffic Type");
    EXPECT_STREQ(T::AdapterTypeStr(ADAPTER_TYPE_USB3_GEN_T_UP).get(), "USB3 GEN T UP");
    EXPECT_STREQ(T::AdapterTypeStr(EUSB4AdapterType(0)).get(), "INVALID PORT TYPE");
    EXPECT_STREQ(T::USB4VersionStr(::USB4_VERSION_2_0).get(), "USB4 Ver. 2.0");
    // The version fallback includes the rejected number in decimal, unlike the fixed fallbacks
    // around it.
    EXPECT_STREQ(T::USB4VersionStr(EUSB4Version(9)).get(), "Invalid USB4 Version: 9");
    // The expected spelling matches the table entry letter for letter, so correcting one means
    // changing both.
    EXPECT_STREQ(T::coreCodeStr(CORE_ERROR_CODE(19)).get(), "non-paged memory release failurel (core)");
    // 28 is the last index of the core table, so 29 is the first value past its end.
    EXPECT_STREQ(T::coreCodeStr(CORE_ERROR_CODE(29)).get(), "unknown error");
    EXPECT_STREQ(T::PortCapTargetString(PORT_CAP_TARGET_RETIMER).get(), "Re-timer");
    EXPECT_STREQ(T::PortCapTargetString(PORT_CAP_TARGET_FAR_END_CABLE_RETIMER).get(), "<unknown>");
    EXPECT_STREQ(OpcodeName(ROP_GET_CONTAINER_ID).get(), "Get Container-ID");
    // 10 and 11 lie on either side of the table's end: the last valid state and the first unknown
    // one.
    EXPECT_STREQ(PCIE_LTSSM_String(10), "Hot Reset");
    EXPECT_STREQ(PCIE_LTSSM_String(11), "Unknown LTSSM");
}

TEST(USB4TextsTest, OnlyFormattedTextsCarryTheIndentation)
{
    // The scope has to be alive while the texts are built, because the indentation is added during
    // formatting. Two levels give the four leading spaces expected below.
    CIndentScope indent(2);
    EXPECT_STREQ(OpcodeName(ERouterOpcode(0x99)).get(), "    Unknown Router opcode: 0x99");
    // A text found in the table skips formatting and therefore stays unindented inside the same
    // scope.
    EXPECT_STREQ(OpcodeName(ROP_NVM_READ).get(), "NVM Read");
}

// Adds a reader to the logging fixture that turns the captured lines into plain strings, so a
// whole dump can be compared with one vector.
class RegisterDumpTest : public LoggingTest
{
protected:
    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void; a
    // wrong status is reported and the remaining lines are still collected.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (LoggedLine const& line : Lines()) {
            EXPECT_EQ(line.status, TEST_STATUS_PASS);
            texts.push_back(line.text);
        }
        return texts;
    }
};

TEST_F(RegisterDumpTest, LaneAdapterConfiguration)
{
    // Speed 0xC, width 3, CL1, lane bonding, current speed 8, width 2, state CL0 (2).
    T().Dump_LANE_ADP_CS_1(0x0828883C, "DFP");
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "\nLANE_ADP_CS_1:  DFP",
                           "\tTarget Link Speed:  0xc\n",
                           "\tTarget Link Width:  3\n",
                           "\tCL0s Enable:  0\n",
                           "\tCL1 Enable:  1\n",
                           "\tCL2 Enable:  0\n",
                           "\tReserved 13:13:  0\n",
                           "\tLane Disable _LD_:  0\n",
                           "\tLane Bonding _LB_:  1\n",
                           "\tCurrent Link Speed:  0x8\n",
                           "\tNegotiated Link Width:  2\n",
                           "\tAdapter State:  2\n",
                           "\tPM Secondary _PMS_:  0\n",
                           "\tReserved 31:31:  0\n",
                       }));
}

TEST_F(RegisterDumpTest, PortOperationWithoutCaption)
{
    // The null caption must leave an empty string after the colon. In the value, 0x1F is the
    // address, 0x0A the length 10, 0x15 splits into target 5 and re-timer index 1, and 0x82 sets
    // bits 25 and 31.
    T().Dump_PORT_CS_1(0x82150A1F, nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "\nPORT_CS_1:  ",
                           "\tAddress:  0x1f\n",
                           "\tLength:  10\n",
                           "\tTarget:  5\n",
                           "\tRe-timer Index:  1\n",
                           "\tWnR:  0\n",
                           "\tNo Response _NR_:  1\n",
                           "\tResult Code _RC_:  0\n",
                           "\tPending _PND_:  1\n\n",
                       }));
}

TEST_F(RegisterDumpTest, LogicalLayerErrors)
{
    // 0x00410041 sets bits 0, 6, 16 and 22, so the first and last flag are 1 in both the reported
    // half and the enabled half.
    T().Dump_LANE_ADP_CS_2_ErrorsReported(0x00410041, "x");
    T().Dump_LANE_ADP_CS_2_ErrorsEnabled(0x00410041, "x");
    const auto texts = Texts();
    // Each dump writes one heading and seven flags, hence 16 lines. The assertion is fatal because
    // the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[0], "\nLogical Layer Errors:  x");
    EXPECT_EQ(texts[1], "Logical Layer Errors ALE:  1\n");
    EXPECT_EQ(texts[2], "Logical Layer Errors OSE:  0\n");
    EXPECT_EQ(texts[7], "Logical Layer Errors RST:  1\n");
    EXPECT_EQ(texts[8], "\nLogical Layer Errors Enable:  x");
    EXPECT_EQ(texts[9], "Logical Layer Errors Enable ALE:  1\n");
    EXPECT_EQ(texts[15], "Logical Layer Errors Enable RST:  1\n");
}

} // namespace
