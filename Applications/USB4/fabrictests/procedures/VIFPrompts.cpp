/*
 * Narrows the VIF's routers or components to the candidates for a test and turns the operator's
 * pick into an index or component number. The port procedures keep the components whose DFP or UFP
 * field reads 1, build one text per candidate and pass the texts to AskForItem. The answer is a
 * position in those texts, so each procedure checks it against the list's size and then maps it
 * back; texts and candidates must therefore stay in step. Every dead end leaves through Fail,
 * which throws with the abort status.
 */
#include "fabrictests/procedures/VIFPrompts.h"

#include "fabrictests/procedures/VIFLookups.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"

#include <vector>

namespace {

constexpr const char* kDfpField = "vif:USB4_DFP_Supported";
constexpr const char* kUfpField = "vif:USB4_UFP_Supported";
constexpr const char* kLabelField = "vif:Port_Label";
constexpr const char* kRetimersField = "vif:USB4_Num_Retimers";

// Never returns, so the code after a failed check may rely on it: front() after an empty() check,
// or dereferencing the choice after the range check.
template <typename... Args>
[[noreturn]] void Fail(printf_format<Args...> format, const Args&... args)
{
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, format.view(), args...);
}

// Asks the operator to pick one item; the chosen position, or nothing when no
// choice was accepted.
std::optional<std::int32_t> AskForItem(const char* text, const std::vector<CSafeString>& items, std::int32_t initial)
{
    // Callers must still range-check the result. A start of -1 that is left unchanged fails their
    // check, while a start of 0 stands for the first item.
    std::int32_t selection = initial;
    CUserInput* input = CAppState::UserInput();
    input->SelectItem(EUIMode::Modal, 0xFFFFFFFF, CFormattedString("%s", text), items, &selection, "", "",
                      gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    if (!input->ReturnedResult())
        return std::nullopt;
    return selection;
}

bool ReadsOne(const CVendorInfoFile& vif, const char* field, pugi::xml_node node)
{
    const std::optional<std::uint64_t> value = getVIFNumericValue(vif, field, node);
    // An absent field counts as no, and so does any value other than 1, such as 2.
    return value && *value == 1;
}

std::vector<std::uint32_t> ComponentsWith(const CVendorInfoFile& vif, const char* field)
{
    std::vector<std::uint32_t> candidates;
    const unsigned long count = vif.ComponentCount();
    // Component numbers start at 1, so the loop includes count itself; the result is in ascending
    // order without duplicates.
    for (unsigned long n = 1; n <= count; ++n)
        if (ReadsOne(vif, field, vif.GetComponent(n)))
            candidates.push_back(static_cast<std::uint32_t>(n));
    return candidates;
}

} // namespace

std::uint32_t getVIFRouterWithPrompt(const CVendorInfoFile& vif)
{
    ZelLogger& log = *CAppState::Log();
    const pugi::xpath_node_set routers = vif.GetRouterList(sv_wrapper(""));
    const auto count = static_cast<unsigned int>(routers.size());
    log.Info("");
    log.Info("The DUT has %u USB4 Router%s.", count, count == 1 ? "" : "s");
    if (count == 0)
        Fail("The DUT has no USB4 routers.");
    // The only router has index 0, whatever its router ID is, and the ID isn't read.
    if (count == 1)
        return 0;

    FlushOutput(true);
    std::vector<CSafeString> items;
    for (unsigned int index = 0; index < count; ++index) {
        // The ID is only shown; the list position is what is returned. With IDs 5 and 9, picking
        // the second entry returns 1. A router without an ID still gets an entry, because leaving
        // it out would shift the positions after it.
        if (const std::optional<std::uint64_t> id = getVIFNumericValue(vif, "vif:USB4_Router_ID", routers[index].node())) {
            items.emplace_back(CFormattedString("Router %u    ", static_cast<unsigned int>(*id)).Text());
        } else {
            log.Info(ZelLogger::m_sBaseUngoodFormat, "USB4_Router_ID field not set in router: index = %u.", index);
            items.emplace_back(CFormattedString("Router ---").Text());
        }
    }
    const std::optional<std::int32_t> chosen =
        AskForItem("Choose the VIF component matching the Router being tested.", items, 0);
    if (!chosen || *chosen < 0 || static_cast<unsigned int>(*chosen) >= count)
        Fail("No Vendor Info File selected for USB4 Router.");
    log.Info("Router %u selected.", static_cast<unsigned int>(*chosen));
    log.Info("");
    FlushOutput(true);
    return static_cast<std::uint32_t>(*chosen);
}

std::uint32_t getVIFDFPComponentWithPrompt(const CVendorInfoFile& vif)
{
    std::vector<std::uint32_t> candidates = ComponentsWith(vif, kDfpField);
    if (candidates.empty())
        Fail("The VIF has no Downstream Facing Ports.");
    // A sole DFP is taken even when it declares no retimer count; that field matters only for the
    // list below.
    if (candidates.size() == 1)
        return candidates.front();

    // Component number behind each text. Skipped candidates make list positions differ from those
    // in candidates: with 2, 3 and 5, where 3 has no retimer count, offered holds 2 and 5, and
    // choice 1 returns 5.
    std::vector<std::uint32_t> offered;
    std::vector<CSafeString> items;
    for (const std::uint32_t n : candidates) {
        const pugi::xml_node component = vif.GetComponent(n);
        const std::optional<CSafeString> label = getVIFStringValue(vif, kLabelField, component);
        const std::optional<std::uint64_t> retimers = getVIFNumericValue(vif, kRetimersField, component);
        if (!retimers)
            continue;
        const auto count = static_cast<unsigned long long>(*retimers);
        // An unlabelled port is told apart by its component number, such as "Unlabeled DFP[3]".
        if (label)
            items.emplace_back(
                CFormattedString("Port Label:  %s%s    Number Retimers:  %llu", *label, "", count).Text());
        else
            items.emplace_back(CFormattedString("Port Label:  %s%s    Number Retimers:  %llu", "Unlabeled DFP",
                                                CFormattedString("[%lu]", static_cast<unsigned long>(n)), count)
                                   .Text());
        // Must be added in the same pass as its text, or the choice would map to another
        // component.
        offered.push_back(n);
    }
    if (offered.empty())
        Fail("None of the VIF's %u Downstream Facing Ports declares its number of retimers.",
             static_cast<unsigned int>(candidates.size()));
    const std::optional<std::int32_t> chosen = AskForItem("Choose the USB4 Downstream Facing Port to test.", items, -1);
    if (!chosen || *chosen < 0 || static_cast<std::size_t>(*chosen) >= offered.size())
        Fail("User didn't select a Downstream Facing Port from the Vendor Info File.");
    return offered[static_cast<std::size_t>(*chosen)];
}

std::uint32_t getVIFUFPComponentWithPrompt(const CVendorInfoFile& vif)
{
    const std::vector<std::uint32_t> candidates = ComponentsWith(vif, kUfpField);
    if (candidates.empty())
        Fail("Did not find UFP in selected VIF.");
    if (candidates.size() == 1)
        return candidates.front();

    // Every candidate gets a text here, so the chosen position indexes candidates directly and no
    // second list is needed.
    std::vector<CSafeString> items;
    for (const std::uint32_t n : candidates) {
        const std::optional<CSafeString> label = getVIFStringValue(vif, kLabelField, vif.GetComponent(n));
        if (label)
            items.emplace_back(CFormattedString("Upstream Facing Port:  %s", *label).Text());
        else
            items.emplace_back(CFormattedString("Upstream Facing Port:  %s",
                                                CFormattedString("index[%llu]", static_cast<unsigned long long>(n)))
                                   .Text());
    }
    const std::optional<std::int32_t> chosen = AskForItem("Choose the USB4 UFP port to test.", items, -1);
    if (!chosen || *chosen < 0 || static_cast<std::size_t>(*chosen) >= candidates.size())
        Fail("User didn't select an Upstream Facing Port from the Vendor Info File.");
    return candidates[static_cast<std::size_t>(*chosen)];
}

// Unlike the two procedures above, this returns a position in the whole component list, not among
// the DFPs: if the list's fourth entry is the sole DFP, the result is 3.
std::uint32_t getVIFDFPPortComponent(const CVendorInfoFile& vif, std::uint8_t)
{
    // Keeps the list position with the node, since filtering loses it and it is the value to
    // return.
    struct Candidate {
        std::uint32_t position;
        pugi::xml_node node;
    };
    std::vector<Candidate> candidates;
    const pugi::xpath_node_set components = vif.GetComponentList(sv_wrapper(""));
    for (std::size_t position = 0; position < components.size(); ++position) {
        const pugi::xml_node node = components[position].node();
        // A skipped entry still uses up its position, so later positions stay true to the list.
        if (!node)
            continue;
        const std::optional<CVIFField> field = vif.GetSingleField(kDfpField, node);
        if (field && field->GetNumericValue() == 1)
            candidates.push_back({static_cast<std::uint32_t>(position), node});
    }
    if (candidates.empty())
        Fail("DUT has no DFPs.");
    if (candidates.size() == 1)
        return candidates.front().position;

    std::vector<CSafeString> items;
    for (const Candidate& candidate : candidates) {
        const std::optional<CSafeString> label = getVIFStringValue(vif, kLabelField, candidate.node);
        const std::optional<std::uint64_t> retimers = getVIFNumericValue(vif, kRetimersField, candidate.node);
        // A port without a retimer count stays in the list and is shown with 0, whereas
        // getVIFDFPComponentWithPrompt drops it. That keeps items and candidates the same length.
        items.emplace_back(CFormattedString("Port Label:  %s    Number Retimers:  %u",
                                            label ? *label : CSafeString("<unlabeled USB4 port>"),
                                            static_cast<unsigned int>(retimers.value_or(0)))
                               .Text());
    }
    // The selection starts at the first entry, not at -1 as in the other two port prompts.
    const std::optional<std::int32_t> chosen =
        AskForItem("Choose the VIF component matching the USB4 DFP port being tested.", items, 0);
    if (!chosen || *chosen < 0 || static_cast<std::size_t>(*chosen) >= candidates.size())
        Fail("No Vendor Info File selected for DFP Component.");
    return candidates[static_cast<std::size_t>(*chosen)].position;
}
