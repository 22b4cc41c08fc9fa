/*
 * Holds one constant table per unit type, whose rows decide from a RouterFacts which chapters
 * apply and how their two texts read. For a row, applies is asked first in meaning; itemTexts then
 * fills the "%s" places of item, and lineTexts those of line. The functions are plain pointers
 * that depend on nothing but the facts passed in, so the tables can be constexpr. All three tables
 * keep the same chapter order, with Chapter 7 placed between 4 and 5.
 */
#pragma once
// The chapters the test determination asks the operator to run, per unit type,
// as data: a row's list item and printed line (each with up to three "%s"),
// when it applies and how its texts are filled from the router's facts.
#include "fabrictests/summary/TestDetermination.h"

#include <array>

namespace determination {

// What the rows depend on.
struct RouterFacts
{
    // Adds the DP IN setups for hubs and devices; the host table names DP IN without asking.
    bool dpIn = false;
    // Adds the DP OUT setups for hosts and devices; the hub table names DP OUT without asking.
    bool dpOut = false;
    // Read only by the host's Chapter 11 row; the hub lists PCIe tunneling regardless.
    bool pcieDown = false;
    bool pcieUp = false;
    bool usb3Up = false;
    // A true value removes the Chapter 13 row from all three tables.
    bool tbt3NotSupported = false;
    // Read only by the device table; hosts and hubs list Chapter 7 regardless.
    bool timeSyncNotSupported = false;
    bool dock = false;
    // When false, the hub's Chapter 13 texts leave the dock question to the operator instead of
    // relying on the dock fact.
    bool vif = false;
    bool multipleDfps = false;
};

using Texts = std::array<const char*, 3>;
using Condition = bool (*)(const RouterFacts&);
using Filler = Texts (*)(const RouterFacts&);

// Both texts are formats, so a literal percent sign in them would need doubling. A filler returns
// three non-null strings in the order of the "%s" places, with "" for places that are unused or
// have nothing to add.
struct ChapterRow
{
    const char* item;
    const char* line;
    Condition applies;
    Filler itemTexts;
    Filler lineTexts;
};

constexpr bool Always(const RouterFacts&) { return true; }
constexpr bool Tbt3Supported(const RouterFacts& f) { return !f.tbt3NotSupported; }
// Also serves formats that do contain a "%s", such as the Chapter 9 lines of the host and hub,
// where the place simply stays empty.
constexpr Texts NoTexts(const RouterFacts&) { return {"", "", ""}; }

inline constexpr char kCh4[] = "Chapter 4 (Logical Layer)";
inline constexpr char kCh5[] = "Chapter 5 (Transport Layer)";
inline constexpr char kCh6[] = "Chapter 6 (Configuration Layer)";
inline constexpr char kCh7[] = "Chapter 7 (Time Synchronization)";
inline constexpr char kCh8[] = "Chapter 8 (Configuration Spaces)";
inline constexpr char kCh9[] = "Chapter 9 (USB3 Tunneling)";
inline constexpr char kCh11[] = "Chapter 11 (PCI Express Tunneling)";
inline constexpr char kCh12[] = "Chapter 12 (Host Interface)";
inline constexpr char kCh13[] = "Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems)";

// The inserted texts bring their own separators, so an empty one leaves the sentence whole. With
// several DFPs, Chapter 7 ends in "(SD_HOST_DFP_TMU_01), Setup 5 (SD_HOST_DFP_TMU_05)"; with DP
// OUT, the Chapter 10 item reads "DP IN and DP OUT setups".
inline constexpr std::array<ChapterRow, 10> kHostChapters{{
    {kCh4, "Chapter 4 (Logical Layer): AN_HOST_DFP1, EX_HOST_DFP1", Always, NoTexts, NoTexts},
    {kCh7, "Chapter 7 (Time Synchronization) Single Domain: Setup 1 (SD_HOST_DFP_TMU_01)%s", Always, NoTexts,
     [](const RouterFacts& f) -> Texts { return {f.multipleDfps ? ", Setup 5 (SD_HOST_DFP_TMU_05)" : "", "", ""}; }},
    {kCh5, "Chapter 5 (Transport Layer): AN_HOST_DFP1, EX_HOST_DFP1", Always, NoTexts, NoTexts},
    {kCh6, "Chapter 6 (Configuration Layer): AN_HOST_DFP1, EX_HOST_DFP1", Always, NoTexts, NoTexts},
    {kCh8, "Chapter 8 (Configuration Spaces): AN_HOST_DFP1, EX_HOST_DFP1", Always, NoTexts, NoTexts},
    {kCh9, "Chapter 9 (USB3 Tunneling): AN_HOST_DFP1-USB3_01,%s AN_HOST_DFP2-USB3_03", Always, NoTexts, NoTexts},
    {"Chapter 10 (DisplayPort\u2122 Tunneling) - DP IN%s setups",
     "Chapter 10 (DisplayPort\u2122 Tunneling): AN_HOST_DFP1-DPIN_01, AN_HOST_DFP1-DPIN_02, AN_HOST_DFP1-DPIN_07%s",
     Always, [](const RouterFacts& f) -> Texts { return {f.dpOut ? " and DP OUT" : "", "", ""}; },
     [](const RouterFacts& f) -> Texts { return {f.dpOut ? ", AN_HOST_DFP1-DPOUT_01" : "", "", ""}; }},
    {kCh11, "Chapter 11 (PCI Express Tunneling): AN_HOST_DFP1-PCIE_01",
     [](const RouterFacts& f) { return f.pcieDown; }, NoTexts, NoTexts},
    {kCh12, "Chapter 12 (Host Interface): AN_HOST_DFP1, EX_HOST_DFP1", Always, NoTexts, NoTexts},
    {kCh13, "Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems): AN_HOST_DFP1-TBT3_01", Tbt3Supported,
     NoTexts, NoTexts},
}};

// Only Chapter 13 can drop out here; the other rows apply to every hub, and DP IN changes only the
// wording of Chapter 10.
inline constexpr std::array<ChapterRow, 9> kHubChapters{{
    {kCh4, "Chapter 4 (Logical Layer): AN_HUB_UFP1, EX_HUB_UFP1, AN_HUB_DFP1, EX_HUB_DFP1", Always, NoTexts, NoTexts},
    {kCh7,
     "Chapter 7 (Time Synchronization) Single Domain: Setup 8 (SD_HUB_UFP_TMU_08), Setup 9 (SD_HUB_DFP_TMU_09), Setup 10 "
     "(SD_HUB_UFP_TMU_10), Setup 11 (SD_HUB_DFP_TMU_11)",
     Always, NoTexts, NoTexts},
    {kCh5, "Chapter 5 (Transport Layer): AN_HUB_UFP2, EX_HUB_UFP2, AN_HUB_DFP1, EX_HUB_DFP1", Always, NoTexts, NoTexts},
    {kCh6, "Chapter 6 (Configuration Layer): AN_HUB_UFP2, AN_HUB_DFP1, AN_HUB_DFP2, EX_HUB_DFP1", Always, NoTexts,
     NoTexts},
    {kCh8, "Chapter 8 (Configuration Spaces): AN_HUB_UFP2, AN_HUB_DFP1, EX_HUB_DFP1", Always, NoTexts, NoTexts},
    {kCh9,
     "Chapter 9 (USB3 Tunneling): AN_HUB_UFP1-USB3_01, EX_HUB_UFP1-USB3_02, AN_HUB_UFP2-USB3_06, AN_HUB_DFP1-USB3_03,%s "
     "AN_HUB_DFP2-USB3_05",
     Always, NoTexts, NoTexts},
    {"Chapter 10 (DisplayPort\u2122 Tunneling) -%s DP OUT setups",
     "Chapter 10 (DisplayPort\u2122 Tunneling):%s AN_HUB_UFP1-DPOUT_06, AN_HUB_UFP1-DPOUT_07, AN_HUB_UFP1-DPOUT_08, "
     "AN_HUB_UFP1-DPOUT_09",
     Always, [](const RouterFacts& f) -> Texts { return {f.dpIn ? " DP IN and " : "", "", ""}; },
     [](const RouterFacts& f) -> Texts { return {f.dpIn ? " AN_HUB_UFP1-DPIN_05, AN_HUB_UFP1-DPIN_06," : "", "", ""}; }},
    {kCh11, "Chapter 11 (PCI Express Tunneling): AN_HUB_UFP2-PCIE_01, AN_HUB_DFP1-PCIE_02", Always, NoTexts, NoTexts},
    {"Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems) -%s DFP setups%s",
     "Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems):%s AN_HUB_DFP1-TBT3_03%s", Tbt3Supported,
     [](const RouterFacts& f) -> Texts {
         // Without a VIF and with dock false, the item reads "- DFP setups (Run UFP setups if UUT
         // is a USB4 Dock)"; with a VIF the hint in brackets disappears.
         return {f.dock ? " UFP and " : "", f.vif ? "" : " (Run UFP setups if UUT is a USB4 Dock)", ""};
     },
     [](const RouterFacts& f) -> Texts {
         // Follows the same two conditions as the item, so list and printed line name the same
         // setups; change them together.
         return {f.dock ? " AN_HUB_UFP1-TBT3_01," : "", f.vif ? "" : " (Run AN_HUB_UFP1-TBT3_01 if UUT is a USB4 Dock)",
                 ""};
     }},
}};

inline constexpr char kDeviceDpIn[] = "AN_DEV_UFP1-DPIN_03, AN_DEV_UFP1-DPIN_04";
inline constexpr char kDeviceDpOut[] =
    "AN_DEV_UFP1-DPOUT_02, AN_DEV_UFP1-DPOUT_03, AN_DEV_UFP1-DPOUT_04, AN_DEV_UFP1-DPOUT_05";

// The only table without a fixed DisplayPort setup, hence the condition on its Chapter 10 row.
inline constexpr std::array<ChapterRow, 9> kDeviceChapters{{
    {kCh4, "Chapter 4 (Logical Layer): AN_DEV_UFP1, EX_DEV_UFP1", Always, NoTexts, NoTexts},
    {kCh7, "Chapter 7 (Time Synchronization) Single Domain: Setup 15 (SD_DEV_UFP_TMU_15), Setup 16 (SD_DEV_UFP_TMU_16)",
     [](const RouterFacts& f) { return !f.timeSyncNotSupported; }, NoTexts, NoTexts},
    {kCh5, "Chapter 5 (Transport Layer): AN_DEV_UFP1, EX_DEV_UFP1", Always, NoTexts, NoTexts},
    {kCh6, "Chapter 6 (Configuration Layer): AN_DEV_UFP1", Always, NoTexts, NoTexts},
    {kCh8, "Chapter 8 (Configuration Spaces): AN_DEV_UFP1", Always, NoTexts, NoTexts},
    {kCh9, "Chapter 9 (USB3 Tunneling): AN_DEV_UFP1-USB3_01, EX_DEV_UFP1-USB3_02",
     [](const RouterFacts& f) { return f.usb3Up; }, NoTexts, NoTexts},
    {"Chapter 10 (DisplayPort\u2122 Tunneling) - %s%s%s setups", "Chapter 10 (DisplayPort\u2122 Tunneling): %s%s%s",
     [](const RouterFacts& f) { return f.dpIn || f.dpOut; },
     [](const RouterFacts& f) -> Texts {
         // The row applies only if at least one direction is present, so the text is never empty.
         // The middle part joins the two: both give "DP IN and DP OUT", DP OUT alone gives just
         // "DP OUT".
         return {f.dpIn ? "DP IN" : "", f.dpIn && f.dpOut ? " and " : "", f.dpOut ? "DP OUT" : ""};
     },
     [](const RouterFacts& f) -> Texts {
         return {f.dpIn ? kDeviceDpIn : "", f.dpIn && f.dpOut ? ", " : "", f.dpOut ? kDeviceDpOut : ""};
     }},
    {kCh11, "Chapter 11 (PCI Express Tunneling): AN_DEV_UFP1-PCIE_01", [](const RouterFacts& f) { return f.pcieUp; },
     NoTexts, NoTexts},
    {kCh13, "Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems): AN_DEV_UFP1-TBT3_01", Tbt3Supported,
     NoTexts, NoTexts},
}};

} // namespace determination
