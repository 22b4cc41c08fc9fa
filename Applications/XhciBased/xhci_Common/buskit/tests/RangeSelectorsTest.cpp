/*
 * Checks how a configuration is split into interfaces and into functions, the groups of interfaces
 * that belong together. Each fixture is loaded into a descriptor set, and the resulting sub-ranges
 * are turned into offsets and lengths that can be compared with a hand-computed table. The cases
 * vary associations, alternate settings, interface numbering and malformed descriptors. Two
 * further tests call the function end finder and the interface predicate directly.
 */
#include "BuskitTestSupport.h"
#include "DescriptorFixtures.h"
#include "buskit/DescriptorSet.h"
#include "buskit/RangeSelectors.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixtures;

namespace {

// Each expected sub-range as (offset, length) in the set's bytes.
using Spans = std::vector<std::pair<long, unsigned short>>;

struct ListCase {
    const char* name;
    Bytes bytes;
    // An interface runs from its alternate setting 0 to the next interface's setting 0 or an
    // association. In the conforming fixture interface 0 covers 9+7+9+7 = 32 bytes, both settings
    // included.
    Spans interfaces;
    // A function starts at an association or at an interface outside one. An association over
    // interfaces 0 and 1 covers its own 8 bytes plus 32 and 16, so 56. Without one, a function
    // ends where the next consecutive interface number starts; 0 followed by 2 is a gap, so both
    // stay in one function.
    Spans functions;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ConfigLists : public BuskitTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ConfigLists, InterfacesAndFunctions)
{
    CConfigDescriptorSet set(0);
    Bytes source = GetParam().bytes;
    set.Reset(source.data(), static_cast<unsigned short>(source.size()));
    // Sub-ranges view the set's own copy.
    if (!source.empty()) {
        EXPECT_NE(set.Bytes(), source.data());
    }
    // Offsets are relative to the set's copy, which makes the expected values independent of where
    // that copy was allocated.
    const auto offsets = [&set](const CDescriptorRange::RangeVect& list) {
        Spans spans;
        for (const auto& sub : list)
            spans.emplace_back(sub.Bytes() - set.Bytes(), sub.Length());
        return spans;
    };
    EXPECT_EQ(offsets(*set.GetInterfaceList()), GetParam().interfaces);
    EXPECT_EQ(offsets(*set.GetFunctionList()), GetParam().functions);
    // The free function must split the set in the same way as the member function.
    EXPECT_EQ(offsets(*GetInterfaceList(set)), GetParam().interfaces);
}

// Interface descriptors are 9 bytes, endpoints 7, associations 8, the configuration 9.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ConfigLists,
    ::testing::Values(
        // config | IAD(0,2) | if0/0 ep | if0/1 ep | if1/0 ep | if2/0
        ListCase{"AssociationThenSingleInterface", ConformingConfig(), {{17, 32}, {49, 16}, {65, 9}},
                 {{9, 56}, {65, 9}}},
        // config | if0/0 ep | if0/1 ep | if1/0
        ListCase{"AlternateSettingsStayWithTheirInterface",
                 Join({Config(), Interface(0, 0), Endpoint(), Interface(0, 1), Endpoint(), Interface(1, 0)}),
                 {{9, 32}, {41, 9}}, {{9, 32}, {41, 9}}},
        ListCase{"ThreeInterfacesThreeFunctions", Join({Config(), Interface(0, 0), Interface(1, 0), Interface(2, 0)}),
                 {{9, 9}, {18, 9}, {27, 9}}, {{9, 9}, {18, 9}, {27, 9}}},
        ListCase{"GapInNumbersGivesOneFunction", Join({Config(), Interface(0, 0), Endpoint(), Interface(2, 0)}),
                 {{9, 16}, {25, 9}}, {{9, 25}}},
        // Interface numbers wrap: 255 is followed by 0.
        ListCase{"Interface255ThenZero",
                 Join({Config(), Interface(255, 0), Endpoint(), Interface(0, 0), Endpoint()}),
                 {{9, 16}, {25, 16}}, {{9, 16}, {25, 16}}},
        // The first association counts past its interfaces: it runs to the next association.
        ListCase{"AssociationCountsPastLastInterface",
                 Join({Config(), Association(0, 5), Interface(0, 0), Interface(1, 0), Association(2, 1),
                       Interface(2, 0)}),
                 {{17, 9}, {26, 9}, {43, 9}}, {{9, 26}, {35, 17}}},
        ListCase{"AssociationCountsPastEnd", Join({Config(), Association(0, 3), Interface(0, 0), Interface(1, 0)}),
                 {{17, 9}, {26, 9}}, {{9, 26}}},
        // A 3-byte interface descriptor has no bAlternateSetting: it neither starts nor ends anything.
        ListCase{"ShortInterfaceDescriptorMatchesNothing",
                 Join({Config(), Interface(0, 0), {0x03, 0x04, 0x01}, Endpoint(), Interface(1, 0)}),
                 {{9, 19}, {28, 9}}, {{9, 19}, {28, 9}}},
        // The malformed tail is left out.
        ListCase{"ZeroLengthTail", ZeroLengthInMiddle(), {}, {}},
        ListCase{"Empty", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuskitTest, FunctionStartThatIsNoInterfaceThrows)
{
    Bytes bytes = ConformingConfig();
    const auto range = RangeOf(bytes);
    // The finder takes the address of this pointer, so the variable must outlive the finder. A
    // configuration has no interface number or count from which a function's end could be worked
    // out.
    ZEL_USB_COMMON_DESCRIPTOR* slot = range.Descriptors(); // the configuration descriptor
    const end_function finish(&slot);
    // The text carries the type found, so a caller can see which descriptor was taken as the
    // function's start.
    EXPECT_EQ(ThrownText([&] { (void)finish(range.begin() + 2, range.end()); }),
              "Descriptor has type 0x02: not valid for USB Function.");
}

TEST_F(BuskitTest, InterfacePredicateWantsAlternateSettingZero)
{
    Bytes alt0 = Interface(3, 0);
    Bytes alt1 = Interface(3, 1);
    // The alternate setting is at offset 3, just past these three bytes. The predicate must check
    // bLength first and return false without reading it.
    Bytes tooShort = {0x03, 0x04, 0x00};
    Bytes endpoint = Endpoint();
    const auto header = [](Bytes& b) -> ZEL_USB_COMMON_DESCRIPTOR& {
        return *reinterpret_cast<ZEL_USB_COMMON_DESCRIPTOR*>(b.data());
    };
    EXPECT_TRUE(InterfacePredicate(header(alt0)));
    EXPECT_FALSE(InterfacePredicate(header(alt1)));
    EXPECT_FALSE(InterfacePredicate(header(tooShort)));
    // The endpoint is long enough to have a byte at offset 3, so here it is the type that must
    // rule it out.
    EXPECT_FALSE(InterfacePredicate(header(endpoint)));
}

} // namespace
