/*
 * Checks the fault switches a bench can be built with: how the catalogue lists, names and finds
 * them, how a set turns them on and off, and how the builder takes one by name. `Find` gives back
 * the very object that `All` lists, and that object is what a `FaultSet` is asked about.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "benchsim/BenchBuilder.h"
#include "benchsim/FaultSwitch.h"

namespace {

TEST(FaultCatalogue, ListsEverySwitchOnceByNameWithItsLineOfText)
{
    const std::vector<const FaultSwitch*> all = FaultCatalogue::All();
    ASSERT_FALSE(all.empty());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]->name());
        EXPECT_TRUE(FaultCatalogue::WellFormed(all[i]->name()));
        const std::string text = all[i]->text();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(FaultCatalogue::Find(all[i]->name()), all[i]);
        if (i > 0) {
            // `std::string` on the left compares text, not pointers, and strictly less also rules
            // out a repeated name.
            EXPECT_LT(std::string(all[i - 1]->name()), all[i]->name()) << "sorted, no name twice";
        }
    }
    // The start of a known name is no match: `Find` wants the whole of it.
    EXPECT_EQ(FaultCatalogue::Find("host_interface.reset"), nullptr);
}

TEST(FaultCatalogue, AcceptsDottedLowerCaseNamesOfThreeWordsOrMore)
{
    const std::pair<const char*, bool> cases[] = {
        {"router.drom.bad_crc", true},   {"xhci.port.no_warm_reset", true}, {"a.b.c.d", true},
        {"router.drom", false},          {"Router.drom.bad", false},        {"router..bad", false},
        {"router.drom.bad crc", false},  {".router.drom", false},           {"", false},
    };
    for (const auto& [name, wellFormed] : cases)
        EXPECT_EQ(FaultCatalogue::WellFormed(name), wellFormed) << name;
}

TEST(FaultSet, SwitchesFaultsOnAndOff)
{
    const FaultSwitch& fault = *FaultCatalogue::Find("host_interface.reset.stuck");
    FaultSet faults;
    EXPECT_FALSE(faults.isOn(fault));
    faults.turnOn(fault);
    // Turning on twice counts once, so the single `turnOff` below undoes both.
    faults.turnOn(fault);
    EXPECT_TRUE(faults.isOn(fault));
    EXPECT_EQ(faults.switchedOn().size(), 1u);
    faults.turnOff(fault);
    EXPECT_FALSE(faults.isOn(fault));
    EXPECT_TRUE(faults.switchedOn().empty());
}

TEST(BenchBuilder, RefusesAFaultItDoesNotKnow)
{
    BenchBuilder builder;
    EXPECT_THROW(builder.fault("host_interface.reset.stuk"), std::invalid_argument);
    const Bench bench = BenchBuilder().fault("host_interface.reset.stuck").build();
    EXPECT_TRUE(bench.faults().isOn(*FaultCatalogue::Find("host_interface.reset.stuck")));
}

} // namespace
