/*
 * Exercises walking, searching, splitting and comparing a run of USB descriptors, where each step
 * forward is as long as the current descriptor's bLength. Fixtures with known offsets are viewed
 * through a range that does not own them, so each test keeps its byte vector alive while the range
 * is in use. Results are checked as byte offsets or pointers into that vector. Malformed input
 * matters most: a zero bLength can't be stepped over and throws, while a last descriptor that is
 * too long ends the walk. The finder tests split ranges with a start condition and a finish
 * condition.
 */
#include "DescriptorFixtures.h"
#include "BuskitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace fixtures;

namespace {

// Both texts are compared exactly, including the two spaces after "descriptor:" in the second one.
constexpr const char* kOutOfRange = "Invalid Descriptor Range Iterator: out of range.";
constexpr const char* kZeroLength = "Invalid descriptor:  bLength must be greater than 0.";

// Subtracting iterators gives bytes, not descriptors: begin() + 2 in the conforming fixture is at
// offset 17, after 9 + 8 bytes.
long OffsetOf(const CDescriptorRange& range, const CDescriptorRangeIterator& it) { return it - range.begin(); }

struct RangeCase {
    const char* name;
    Bytes bytes;
    bool valid;
    // Byte offset where the well-formed part stops. For a valid range this is the full length.
    long validUntil;
    unsigned short count;
};

// GoogleTest calls this to describe a parameter, so failures show the row's name instead of a dump
// of the struct.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class RangeShape : public BuskitTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeShape, ValidityAndCount)
{
    Bytes bytes = GetParam().bytes;
    const auto range = RangeOf(bytes);
    EXPECT_EQ(range.Valid(), GetParam().valid);
    EXPECT_EQ(OffsetOf(range, range.ValidUntil()), GetParam().validUntil);
    EXPECT_EQ(range.Count(), GetParam().count);
    // Checked after the three calls above, so an invalid range must give one notice in total and
    // not one for each call. A valid range gives none.
    EXPECT_EQ(RangeNotValidNotices(), GetParam().valid ? 0u : 1u);
}

// The conforming row adds up to 9+8+9+7+9+7+9+7+9 = 74 bytes in nine descriptors. In both invalid
// rows just the 9-byte configuration is counted, and validity stops at offset 9. A bLength of 1 is
// legal here: the walk moves on by one byte, so 9+1+7 gives 17 bytes and three descriptors.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RangeShape,
    ::testing::Values(RangeCase{"Empty", {}, true, 0, 0},
                      RangeCase{"Conforming", ConformingConfig(), true, 74, 9},
                      RangeCase{"ZeroLengthInMiddle", ZeroLengthInMiddle(), false, 9, 1},
                      RangeCase{"LastTooLong", LastDescriptorTooLong(), false, 9, 1},
                      RangeCase{"OneByteDescriptor", Join({Config(), {0x01}, Endpoint()}), true, 17, 3},
                      RangeCase{"OneByteAtEnd", Join({Config(), {0x01}}), true, 10, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuskitTest, EmptyRangeHasNothing)
{
    const CDescriptorRange range;
    EXPECT_EQ(range.begin(), range.end());
    EXPECT_EQ(range.Bytes(), nullptr);
    EXPECT_EQ(range.FindFirst(4), range.end());
    // GetAll() returns a usable empty list for an empty range, not a null pointer.
    EXPECT_TRUE(range.GetAll()->empty());
    EXPECT_EQ(range.Length(), 0);
}

// Start and length are cleared together: a real pointer with length 0 reads back as null, and a
// null pointer with length 9 reads back as length 0.
TEST_F(BuskitTest, NullStartOrZeroLengthMakesEmptyRange)
{
    Bytes bytes = Config();
    const CDescriptorRange noLength(bytes.data(), 0);
    const CDescriptorRange noStart(nullptr, 9);
    EXPECT_EQ(noLength.Bytes(), nullptr);
    EXPECT_EQ(noStart.Length(), 0);
}

TEST_F(BuskitTest, SteppingCountsDescriptorsUpToEnd)
{
    Bytes bytes = ConformingConfig();
    const auto range = RangeOf(bytes);
    EXPECT_EQ(range.begin() + 0, range.begin());
    // Nine steps land exactly on end(), which is allowed. One step more, or a single step from
    // end(), must throw.
    EXPECT_EQ(range.begin() + 9, range.end());
    EXPECT_EQ(OffsetOf(range, range.begin() + 2), 17);
    EXPECT_EQ(range[1].bDescriptorType, usb_desc_type::InterfaceAssociation);
    EXPECT_EQ(ThrownText([&] { (void)(range.begin() + 10); }), kOutOfRange);
    EXPECT_EQ(ThrownText([&] { (void)(range.end() + 1); }), kOutOfRange);
}

TEST_F(BuskitTest, SteppingOverZeroLengthThrowsAndLeavesIterator)
{
    Bytes bytes = ZeroLengthInMiddle();
    const auto range = RangeOf(bytes);
    // Reaching the zero-length descriptor is fine, because this step uses the configuration's
    // bLength of 9. The next step would use 0 and never advance.
    auto it = range.begin() + 1;
    const auto before = it;
    EXPECT_EQ(ThrownText([&] { ++it; }), kZeroLength);
    // The throw comes before the iterator changes, so it still points at the same descriptor and a
    // second attempt fails in the same way.
    EXPECT_EQ(it, before);
    EXPECT_EQ(ThrownStatus([&] { ++it; }), 0x40000000u);
}

TEST_F(BuskitTest, WalkStepsOverTooLongLastDescriptorOntoEnd)
{
    Bytes bytes = LastDescriptorTooLong();
    const auto range = RangeOf(bytes);
    int visited = 0;
    // The fixture has 9 + 5 bytes, but the second descriptor claims 9. Its step is cut off at the
    // end of the range; landing beyond it would make the comparison with end() miss and the loop
    // run on. The walk visits two descriptors although Count() gives 1 for these bytes.
    for (auto it = range.begin(); it != range.end(); it++)
        ++visited;
    EXPECT_EQ(visited, 2);
}

struct FindCase {
    const char* name;
    Bytes bytes;
    unsigned char type;
    long offset; // -1: end()
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindFirstCase : public BuskitTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindFirstCase, FindsFirstOfType)
{
    Bytes bytes = GetParam().bytes;
    const auto range = RangeOf(bytes);
    const auto found = range.FindFirst(GetParam().type);
    if (GetParam().offset < 0) {
        EXPECT_EQ(found, range.end());
    } else {
        EXPECT_EQ(OffsetOf(range, found), GetParam().offset);
    }
}

// A one-byte descriptor has no type byte. In the last row the byte after it is 0x07, the next
// descriptor's bLength, and a search for type 0x07 must not take it for a type. The zero-length
// descriptor can itself be found at offset 9, since its type is read before any step over it.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FindFirstCase,
    ::testing::Values(FindCase{"Configuration", ConformingConfig(), 2, 0},
                      FindCase{"FirstInterface", ConformingConfig(), 4, 17},
                      FindCase{"Endpoint", ConformingConfig(), 5, 26},
                      FindCase{"Missing", ConformingConfig(), 15, -1},
                      FindCase{"ZeroLengthDescriptorItself", ZeroLengthInMiddle(), 4, 9},
                      FindCase{"OneByteAtEndHasNoType", Join({Config(), {0x01}}), 0x01, -1},
                      FindCase{"OneByteHasNoType", Join({Config(), {0x01}, Endpoint()}), 0x07, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuskitTest, FindFirstCannotStepOverZeroLength)
{
    Bytes bytes = ZeroLengthInMiddle();
    // The endpoint lies behind the zero-length descriptor, so the search has to step over that one
    // and throws instead of returning end().
    EXPECT_EQ(ThrownText([&] { (void)RangeOf(bytes).FindFirst(5); }), kZeroLength);
}

TEST_F(BuskitTest, GetAllGivesOneSubRangePerDescriptor)
{
    Bytes bytes = ConformingConfig();
    const auto all = RangeOf(bytes).GetAll();
    ASSERT_EQ(all->size(), 9u);
    // Each sub-range spans one descriptor and views the original bytes, as the pointer check below
    // shows.
    for (const auto& sub : *all)
        EXPECT_EQ(sub.Length(), sub.Descriptors()->bLength);
    EXPECT_EQ((*all)[1].Bytes(), bytes.data() + 9);
}

TEST_F(BuskitTest, GetAllOfTypeAndCountOfType)
{
    Bytes bytes = ConformingConfig();
    const auto range = RangeOf(bytes);
    // Alternate settings count as interfaces: 0/0, 0/1, 1/0 and 2/0 make four. A type that does
    // not occur gives 0.
    EXPECT_EQ(range.Count(4), 4);
    EXPECT_EQ(range.Count(5), 3);
    EXPECT_EQ(range.Count(15), 0);
    const auto interfaces = range.GetAll(4);
    ASSERT_EQ(interfaces->size(), 4u);
    EXPECT_EQ((*interfaces)[3].Length(), 9);
}

TEST_F(BuskitTest, CountByPredicateAndFinders)
{
    Bytes bytes = ConformingConfig();
    const auto range = RangeOf(bytes);
    const DescriptorPredicate endpoint = [](const CDescriptorRangeIterator& it) { return it->bDescriptorType == 5; };
    // Each entry runs from one endpoint up to the next one.
    EXPECT_EQ(range.Count(endpoint), 3);
    // With both conditions true everywhere, each descriptor starts an entry and the next one
    // finishes it, giving nine.
    EXPECT_EQ(range.Count(CDescriptorRange::AlwaysTrue, CDescriptorRange::AlwaysTrue), 9);
}

TEST_F(BuskitTest, SelectorFromTwoPredicates)
{
    Bytes bytes = ConformingConfig();
    const DescriptorPredicate interface = [](const CDescriptorRangeIterator& it) { return it->bDescriptorType == 4; };
    DescriptorPredicate association = [](const CDescriptorRangeIterator& it) { return it->bDescriptorType == 11; };
    // From each interface to the next association, or the end: one entry from the first interface on.
    const auto list = RangeOf(bytes).GetSubRanges(CRangeSelector(interface, association));
    // The one association lies before the first interface at offset 17. No finish is found after
    // that, so the entry takes the rest: 74 - 17 = 57 bytes.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].Bytes(), bytes.data() + 17);
    EXPECT_EQ((*list)[0].Length(), 57);
}

TEST_F(BuskitTest, StartFinderThatNeverMatchesGivesNoSubRanges)
{
    Bytes bytes = ConformingConfig();
    // Reports success but returns end(). A start at the end of the range has nothing to cover, so
    // no entry is made.
    const DescriptorFinder never = [](CDescriptorRangeIterator, CDescriptorRangeIterator end) {
        return std::make_pair(true, end);
    };
    EXPECT_TRUE(RangeOf(bytes).GetSubRanges(never, CDescriptorRange::AlwaysTrue)->empty());
}

TEST_F(BuskitTest, FinishNotFoundStopsAndKeepsEarlierSubRanges)
{
    Bytes bytes = ConformingConfig();
    int calls = 0;
    // Succeeds on the first two calls and reports failure on the third. The counter is captured by
    // reference, so copies of the finder share it. The failed finish ends the split without
    // discarding the two entries already made.
    const DescriptorFinder finishTwice = [&calls](CDescriptorRangeIterator begin, CDescriptorRangeIterator) {
        return std::make_pair(++calls <= 2, begin);
    };
    const auto list = RangeOf(bytes).GetSubRanges(CDescriptorRange::AlwaysTrue, finishTwice);
    EXPECT_EQ(list->size(), 2u);
}

TEST_F(BuskitTest, EmptyFinderThrowsBadFunctionCall)
{
    Bytes bytes = ConformingConfig();
    // The finder is an empty std::function. Its own exception passes through to the caller
    // unchanged.
    EXPECT_THROW(RangeOf(bytes).GetSubRanges(DescriptorFinder(), CDescriptorRange::AlwaysTrue),
                 std::bad_function_call);
}

TEST_F(BuskitTest, SubRangeFromSelectorStartsAtStartFinderResult)
{
    Bytes bytes = ConformingConfig();
    const auto range = RangeOf(bytes);
    // The finish search must not match the start itself, or the result would be empty. From the
    // interface at 17, the next interface is at 33, giving 16 bytes.
    const auto sub = range.SubRange(DescriptorType(4), DescriptorType(4));
    EXPECT_EQ(sub.Bytes(), bytes.data() + 17);
    EXPECT_EQ(sub.Length(), 16); // interface 0/0 and its endpoint
}

struct EqualityCase {
    const char* name;
    Bytes a;
    Bytes b;
    bool equal;
};

void PrintTo(const EqualityCase& c, std::ostream* os) { *os << c.name; }

class RangeEquality : public BuskitTest, public ::testing::WithParamInterface<EqualityCase> {};

TEST_P(RangeEquality, ComparesContent)
{
    // Two separate copies guarantee different addresses, so equal results can come just from
    // comparing the contents.
    Bytes a = GetParam().a;
    Bytes b = GetParam().b;
    EXPECT_EQ(RangeOf(a) == RangeOf(b), GetParam().equal);
    EXPECT_EQ(RangeOf(a) != RangeOf(b), !GetParam().equal);
}

// The longer row shares its first nine bytes with the shorter one, so the lengths have to be
// compared as well as the bytes.
INSTANTIATE_TEST_SUITE_P(Ranges, RangeEquality,
                         ::testing::Values(EqualityCase{"SameBytesOtherBuffers", Config(), Config(), true},
                                           EqualityCase{"NonEmptyAndEmpty", Config(), {}, false},
                                           EqualityCase{"BothEmpty", {}, {}, true},
                                           EqualityCase{"DifferentLength", Config(), Join({Config(), {0x01}}), false},
                                           EqualityCase{"DifferentBytes", Config(1), Config(2), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuskitTest, ResetFromIteratorsEmptiesOnBackwardsOrDefault)
{
    Bytes bytes = ConformingConfig();
    const auto source = RangeOf(bytes);
    CDescriptorRange range = source;
    range.Reset(source.begin() + 2, source.begin() + 1);
    EXPECT_EQ(range.Length(), 0);
    // Assigned again because the backwards reset above left the range empty; otherwise the
    // default-iterator check would pass without proving anything.
    range = source;
    range.Reset(CDescriptorRangeIterator(), source.end());
    EXPECT_EQ(range.Bytes(), nullptr);
    // Runs from offset 9 to offset 26, so the association and the first interface are covered: 8 +
    // 9 = 17 bytes.
    range.Reset(source.begin() + 1, source.begin() + 3);
    EXPECT_EQ(range.Bytes(), bytes.data() + 9);
    EXPECT_EQ(range.Length(), 17);
}

} // namespace
