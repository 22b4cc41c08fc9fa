#pragma once
// The chapter's low-power tests in the test process, with the exerciser as
// the device router on DFP set-ups and the product as the device on UFP
// set-ups; the analyzer computer holds the programs, include files and
// scripts of TD 4.010, 4.012, 4.014 and 4.016.
//
//   [Host]  version 2, USB3 downstream adapter 6
//     1 |  Gen 3 x2
//   [Device]  the exerciser on DFP set-ups, the product on UFP set-ups
#include "LanesAnalyzer.h"
#include "TestsBench.h"

#include "benchsim/fabric/FabricSpec.h"
#include "fabrictests/setup/SetupTypes.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <cstdint>
#include <string>
#include <vector>

using ClxTest = bool (*)(CVendorInfoFile*, std::uint64_t, std::uint64_t);

class ClxTestsOnBench : public TestsOnBench
{
protected:
    ClxTestsOnBench() { Build(); }
    // Where the exerciser plays the device router: below the host's adapter 1, or below a hub's
    // adapter 3 (the hub, at the host's adapter 1, is the router under test of the hub set-ups),
    // or nowhere: the hub's adapter 3 has nothing plugged in.
    enum class Topology { Direct, Hub, HubAlone };
    void Build(Topology topology = Topology::Direct)
    {
        const bool hub = topology != Topology::Direct;
        using namespace analyzerbench;
        AnalyzerSetup setup = AnalyzerComputer();
        setup.exerciser = hub ? std::vector<std::uint8_t>{1, 3} : std::vector<std::uint8_t>{1};
        for (const char* test : {"TD.4.010", "TD.4.012", "TD.4.014", "TD.4.016"}) {
            const std::string folder = std::string(test) + "\\" + test;
            // The product alone enables CL0s: the exerciser enables its own end (where it plays a
            // router: a program's link actions need one).
            const bool cl0s = std::string(test) == "TD.4.014" && topology != Topology::HubAlone;
            setup.files[kLecroy + "Exerciser/Host/" + folder + " host.usb4g"] =
                cl0s ? "Wait 100\nPause 1\nLink ClxEnable CL0s\nWait 100\n" : "Wait 100\nPause 1\nWait 100\n";
            setup.files[kLecroy + "Exerciser/Device/" + folder + " dev.usb4g"] = "Wait 100\n";
            for (const char* side : {"Host/", "Device/"}) {
                setup.files[kLecroy + "Exerciser/" + side + test + ".rec"] = "19=0\n";
                setup.files[kExerciser + side + folder + ".ginc"] = std::string(430, ' ');
            }
            setup.files[kLecroy + test + ".vse"] = "script";
            // The exit initiation script is modelled; the others judge only the faults of what the
            // trace records, and these tests the steps around the script.
            if (std::string(test) != "TD.4.016")
                setup.scriptVerdicts.emplace(std::string(test) + ".vse", StatedVerdict(true, 0, "stated"));
        }
        setup.files[kExerciser + "TestConfiguration.ginc"] = std::string(176, ' ');
        BenchBuilder builder;
        if (hub) {
            fabric::RouterSpec hubSpec;
            hubSpec.usb4Ports = 3;
            builder.host().version(2).withUsb3(6).device(0, 1, hubSpec).version(2).withUsb3Down(8);
            if (topology == Topology::Hub)
                builder.device(1, 3).version(2);
        } else {
            builder.host().version(2).withUsb3(6).device(0, 1).version(2);
        }
        Bench(kGen3Unit, setup, std::move(builder));
    }
    CVendorInfoFile* Product(unsigned retimers, int cl2, bool withCl0s = true, int cl0s = 1)
    {
        using namespace vifsample;
        std::string cl0sField = withCl0s ? VifField("USB4_CL0s_State_Supported", cl0s) : std::string();
        return Vif(vifsample::Product({VifRouter({VifField("USB4_Spec_Version", 1)})}) +
                   Component({VifField("USB4_Router_Index", 0), VifField("USB4_Max_Speed", 1),
                              VifField("USB4_Num_Retimers", retimers), VifField("USB4_TBT3_Compatibility_Supported", 1),
                              cl0sField, VifField("USB4_CL1_State_Supported", 1), VifField("USB4_CL2_State_Supported", cl2)}));
    }
    bool Run(ClxTest test, CVendorInfoFile* vif, SETUP_TYPE setup)
    {
        m_State.Clear();
        CAppState::Log()->InitTestSuite();
        return test(vif, 1, setup);
    }
    std::size_t Runs() const { return Count("Starting exerciser ..."); }
};
