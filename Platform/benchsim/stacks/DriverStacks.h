#pragma once
// Which driver stack owns each xHCI controller of the bench. A USB4 host
// carries its own xHCI controller, the one its USB 3 tunnels end in: the
// USB4 host's stack drives it, so the tunnelled USB 3 device behind it is
// out of the xHCI compliance driver's reach until the driver-stack switcher
// hands the controller over (libdriverflip); the switcher's clean-up gives it
// back. Every controller the stacks do not hold is the compliance driver's.
//
// A switch names a kind of controller: 0 to 3 for the PCI class codes 0C0310,
// 0C0320, 0C0330 and 0C0340, kinds 2 and 3 also for the ACPI hardware ids
// "PNP0D15" and "ACPI0015". A held controller's class code is its PCI
// function's; one with a hardware id is of that id's kind as well.
#include "benchsim/BenchBuilder.h"
#include "benchsim/BenchModel.h"
#include "benchsim/pci/PciAddress.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class XhciController;

struct HeldController {
    PciAddress controller;  // an xHCI controller of the bench, by its PCI address
    std::string hardwareId; // its ACPI hardware id; empty for none
};

// The builder's part that makes the stacks.
struct DriverStacksPart : BenchPart {
    std::vector<HeldController> held;
    void make(Bench& bench) const override;
};

class DriverStacks : public BenchModel {
public:
    // Throws std::invalid_argument for a controller named twice or a hardware id it does not know.
    DriverStacks(Bench& bench, std::vector<HeldController> held);
    ~DriverStacks() override;

    void describe(std::ostream& out) const override;

    // Whether the controller is the xHCI compliance driver's now.
    bool onComplianceStack(const XhciController& controller) const;
    // Hands the held controllers of a kind to the compliance driver; how many moved.
    unsigned switchKind(unsigned kind);
    // Gives every switched controller back to the USB4 host's stack; how many moved.
    unsigned restore();

    // The controllers the compliance driver sees, in the order the bench made them.
    static std::vector<XhciController*> ComplianceControllers(const Bench& bench);

private:
    struct Entry {
        HeldController held;
        bool switched = false;
    };
    // Whether a held controller is of a kind, by its PCI class code or its hardware id.
    bool ofKind(const Entry& entry, unsigned kind) const;
    void noteMove(const Entry& entry, bool toCompliance);

    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
};
