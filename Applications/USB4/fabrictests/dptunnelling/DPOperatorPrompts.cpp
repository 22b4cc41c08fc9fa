// The operator's hands and eyes in the DP procedures: plug prompts that wait
// for the product to react (answering DP notifications meanwhile) and the
// PASS/FAIL image questions.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "groundwork/FormattedString.h"

namespace {

// Time the product gets to react after each plug action, in milliseconds.
constexpr std::uint32_t kReactionMs = 1000;

} // namespace

bool DPAskImage(const char* question) { return showPassFailWindow(question, "PASS", "FAIL"); }

// Takes an answer that was already collected and asks nothing itself; a true value is logged as a
// pass, a false one with the FAIL test status.
void DPJudgeImage(bool visible)
{
    if (visible)
        DPPass("DP link stable, image is visible.");
    else
        DPLog().Write(TEST_STATUS_FAIL, "No stable DP link observed by tester.");
}

// One plug prompt: the operator acts and presses Continue; the product gets a second to react.
static void PromptForPlug(DPTunneling& fixture, const char* text, const char* confirmation)
{
    showMessageWindow(text, "Continue");
    // The confirmation is logged on the operator's key press alone, as no register is read here.
    // It is passed through "%s" so that its characters are never read as a format.
    DPLog().Info("%s", confirmation);
    FlushOutput(true);
    DPLog().Info("Waiting %u ms...", kReactionMs);
    FlushOutput(false);
    // With bandwidth allocation mode on, this wait runs in rounds of clearAndAckPackets, and a
    // round begun just before the second is over still finishes, so the pause can last longer than
    // 1000 ms.
    fixture.delayAndCheckForPackets(kReactionMs);
}

void DPTunneling::promptConnectMonitor()
{
    PromptForPlug(*this, "Please connect monitor to DP dongle and press Continue.\n",
                  "\tMonitor connected to DP dongle.\n");
}

void DPTunneling::promptDisconnectMonitor()
{
    PromptForPlug(*this, "Please disconnect monitor from DP dongle and press Continue.\n",
                  "\tMonitor disconnected from DP dongle.\n");
}

void DPTunneling::promptConnectReferenceSink()
{
    PromptForPlug(*this, "Please Connect DP Reference Sink To the Router under test DFP.\n",
                  "\tReference sink connected.\n");
}

void DPTunneling::promptDisconnectReferenceSink()
{
    PromptForPlug(*this, "Please Disconnect DP Reference Sink and press Continue.\n",
                  "\tReference sink disconnected.\n");
}

void DPTunneling::promptDisconnectDPAdapter()
{
    PromptForPlug(*this, "Please disconnect the DP dongle from the port and press Continue.\n",
                  "\tDP dongle disconnected.\n");
}

void DPTunneling::promptConnectDPAdapter(bool withMonitor)
{
    // The formatted string is a temporary that dies with this statement, so the prompt below uses
    // text and not the temporary's own pointer. With withMonitor false the operator reads "with
    // monitor not attached" and the log says "without monitor".
    const CSafeString text(CFormattedString("Please connect DP dongle to port with monitor %sattached and press "
                                            "Continue.\n",
                                            withMonitor ? "" : "not ")
                               .Text());
    const CFormattedString confirmation("\tDP dongle connected %s monitor.\n", withMonitor ? "with" : "without");
    PromptForPlug(*this, text.get(), confirmation.Text());
}
