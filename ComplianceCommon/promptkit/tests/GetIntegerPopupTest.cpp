/*
 * Tests ZelGetIntegerPopup as a filter between typed text and an unsigned long owned by the
 * caller. The parameterised test types a text, checks whether Ok became available, and then checks
 * that the number was written on acceptance or left alone on refusal. The plain tests cover the
 * initial value, the hexadecimal marker, the range flags and the arguments the constructor
 * refuses. Most popups come from MakeIntegerPopup, which takes the maximum before the minimum.
 */
#include "promptkit/GetIntegerPopup.h"
#include "PromptTestSupport.h"
#include "groundwork/ZelException.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace prompttest;

namespace {

// Serves both as the largest value that can be entered and as the maximum that means "no upper
// limit". The rows with twenty-digit numbers need an unsigned long of 64 bits.
constexpr unsigned long kMax64 = std::numeric_limits<unsigned long>::max();

// The maximum comes before the minimum, as in the popup's constructor, so (20, 10) allows 10 to
// 20. The popup writes through value when accepted, so the variable must outlive it. An exception
// from the constructor passes through to the caller.
std::unique_ptr<ZelGetIntegerPopup> MakeIntegerPopup(unsigned long* value, ENumericBase base, bool setInitial,
                                                     unsigned long max, unsigned long min)
{
    return std::make_unique<ZelGetIntegerPopup>(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Enter a number"),
                                                View("Number of lanes"), value, base, setInitial, max, min,
                                                sv_wrapper(), sv_wrapper(), gui::EAbortPromptState::Hide,
                                                sv_wrapper());
}

QPushButton* GetIntegerPopupOkButton(QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>("dialogButtons")->button(QDialogButtonBox::Ok);
}

struct EntryCase
{
    const char* name;
    ENumericBase base;
    unsigned long max;
    unsigned long min;
    const char* typed;
    bool okEnabled;
    unsigned long answer; // written only when Ok was enabled
};

void PrintTo(EntryCase const& c, std::ostream* os)
{
    *os << c.name;
}

class IntegerEntry : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P(IntegerEntry, EnablesOkOnlyForNumbersInRangeAndWritesThem)
{
    const EntryCase& c = GetParam();
    // A marker that is no row's answer, so an unwanted write shows up when the prompt is refused.
    unsigned long value = 4242;
    auto popup = MakeIntegerPopup(&value, c.base, false, c.max, c.min);
    ShowPrompt(*popup);
    // Typed key by key, so the field can refuse single characters: "1a2" in decimal leaves "12".
    // Setting the text directly would go round that step.
    QTest::keyClicks(popup->TextInputWidget(), c.typed);
    EXPECT_EQ(GetIntegerPopupOkButton(*popup)->isEnabled(), c.okEnabled);

    // Pressed in both kinds of row: it must close the prompt when Ok is enabled and leave it open
    // when not.
    QTest::keyClick(popup->TextInputWidget(), Qt::Key_Return);
    if (c.okEnabled)
    {
        ASSERT_TRUE(WaitUntilClosed(*popup));
        EXPECT_EQ(value, c.answer);
        EXPECT_EQ(PromptState(), EUserInputState::ClosedUserAccepted);
    }
    else
    {
        popup->accept(); // an accept by the program is refused as well
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(value, 4242u);
        popup->reject();
        EXPECT_EQ(PromptState(), EUserInputState::ClosedUserRejected);
        EXPECT_EQ(value, 4242u);
    }
}

// The decimal 18446744073709551616 is 2^64, one above kMax64: it can be typed but leaves Ok
// disabled. Sixteen hexadecimal digits fill 64 bits, so the seventeenth is dropped and
// 12345678123456789 is answered as 0x1234567812345678. "f" is 15 and lies below the minimum 0x10,
// which is 16. In "xg1" only the 1 is a hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Entries, IntegerEntry,
    ::testing::Values(EntryCase{"BelowMinimum", ENumericBase::Decimal, 20, 10, "5", false, 0},
                      EntryCase{"InRange", ENumericBase::Decimal, 20, 10, "15", true, 15},
                      EntryCase{"AtMinimum", ENumericBase::Decimal, 20, 10, "10", true, 10},
                      EntryCase{"AtMaximum", ENumericBase::Decimal, 20, 10, "20", true, 20},
                      EntryCase{"AboveMaximum", ENumericBase::Decimal, 20, 10, "21", false, 0},
                      EntryCase{"Empty", ENumericBase::Decimal, 20, 10, "", false, 0},
                      EntryCase{"LettersRefusedInDecimal", ENumericBase::Decimal, kMax64, 0, "1a2", true, 12},
                      EntryCase{"TooLargeForSixtyFourBits", ENumericBase::Decimal, kMax64, 0,
                                "18446744073709551616", false, 0},
                      EntryCase{"LargestDecimal", ENumericBase::Decimal, kMax64, 0, "18446744073709551615", true,
                                kMax64},
                      EntryCase{"HexInRange", ENumericBase::Hexadecimal, 0xFF, 0x10, "ab", true, 0xAB},
                      EntryCase{"HexBelowRange", ENumericBase::Hexadecimal, 0xFF, 0x10, "f", false, 0},
                      EntryCase{"HexSixteenDigits", ENumericBase::Hexadecimal, kMax64, 0, "FFFFFFFFFFFFFFFF", true,
                                kMax64},
                      EntryCase{"HexSeventeenthDigitRefused", ENumericBase::Hexadecimal, kMax64, 0,
                                "12345678123456789", true, 0x1234567812345678},
                      EntryCase{"HexLettersOutsideTheBase", ENumericBase::Hexadecimal, kMax64, 0, "xg1", true, 1}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(GetIntegerPopup, HexadecimalInitialValueIsShownInCapitals)
{
    unsigned long value = 255;
    // 255 is 15 * 16 + 15, hence "FF"; it lies within 0 to 0x1000, so Ok is enabled without any
    // typing.
    auto popup = MakeIntegerPopup(&value, ENumericBase::Hexadecimal, true, 0x1000, 0);
    EXPECT_EQ(popup->TextInputWidget()->text(), "FF");
    EXPECT_TRUE(GetIntegerPopupOkButton(*popup)->isEnabled());
    // The popup is never shown here, so isVisible() would be false for each child; isVisibleTo
    // asks whether the marker would appear together with the popup.
    EXPECT_TRUE(popup->findChild<QLabel*>("hexMarker")->isVisibleTo(popup.get()));
}

TEST(GetIntegerPopup, DecimalHidesTheHexMarkerAndStartsEmptyWithoutInitialValue)
{
    unsigned long value = 255;
    // With setInitial false the 255 in the variable must not reach the field, and an empty field
    // keeps Ok disabled.
    auto popup = MakeIntegerPopup(&value, ENumericBase::Decimal, false, 1000, 0);
    EXPECT_EQ(popup->TextInputWidget()->text(), "");
    EXPECT_FALSE(GetIntegerPopupOkButton(*popup)->isEnabled());
    EXPECT_FALSE(popup->findChild<QLabel*>("hexMarker")->isVisibleTo(popup.get()));
    EXPECT_EQ(popup->findChild<QLabel*>("description")->text(), "Number of lanes");
    EXPECT_EQ(popup->findChild<QLabel*>("placeholderForCustomLayout"), nullptr);
}

TEST(GetIntegerPopup, TypedHexadecimalDigitsBecomeCapitals)
{
    unsigned long value = 0;
    auto popup = MakeIntegerPopup(&value, ENumericBase::Hexadecimal, false, kMax64, 0);
    ShowPrompt(*popup);
    QTest::keyClicks(popup->TextInputWidget(), "ab");
    EXPECT_EQ(popup->TextInputWidget()->text(), "AB");
    popup->reject();
}

TEST(GetIntegerPopup, RangeFlags)
{
    // A bound counts only when it excludes something: minimum 0 and maximum kMax64 are the limits
    // of the type, so (kMax64, 1) has a minimum alone and (100, 0) a maximum alone.
    const struct
    {
        unsigned long max;
        unsigned long min;
        bool hasMin;
        bool hasMax;
    } cases[] = {{kMax64, 0, false, false}, {kMax64, 1, true, false}, {100, 0, false, true}, {100, 5, true, true}};
    for (const auto& c : cases)
    {
        unsigned long value = 0;
        auto popup = MakeIntegerPopup(&value, ENumericBase::Decimal, false, c.max, c.min);
        EXPECT_EQ(popup->HasMin(), c.hasMin) << c.max << " " << c.min;
        EXPECT_EQ(popup->HasMax(), c.hasMax) << c.max << " " << c.min;
        EXPECT_EQ(popup->HasRange(), c.hasMin || c.hasMax);
        // Both bounds are inclusive: for 5 to 100, the numbers 5 and 100 must pass.
        EXPECT_TRUE(popup->CheckNumber(c.min));
        EXPECT_TRUE(popup->CheckNumber(c.max));
    }
}

TEST(GetIntegerPopup, MinimumAboveMaximumIsRefusedNamingBoth)
{
    unsigned long value = 0;
    try
    {
        // Maximum 5 and minimum 6, the smallest step that leaves no number in range; the message
        // names the minimum first.
        MakeIntegerPopup(&value, ENumericBase::Decimal, false, 5, 6);
        FAIL() << "an empty range was accepted";
    }
    catch (ZelException const& e)
    {
        EXPECT_STREQ(e.what(), "Get Integer Popup Initialization Failure: the minimum allowed is greater than the "
                               "maximum allowed. (min: 6, max: 5)");
    }
}

TEST(GetIntegerPopup, RefusesAMissingAnswerAddress)
{
    // The range 0 to 5 is valid, so the null pointer alone must cause the exception.
    EXPECT_THROW(MakeIntegerPopup(nullptr, ENumericBase::Decimal, false, 5, 0), ZelException);
}

} // namespace
