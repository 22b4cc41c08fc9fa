#include "benchcmd/ConsolePromptText.h"

#include "benchcmd/ConsolePromptLog.h"

#include "groundwork/FormattedString.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace command_line_ui {

namespace {

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool OnlyBlanks(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), IsBlank);
}

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

bool StartsWithSign(std::string_view text)
{
    const std::string_view rest = SkipBlanks(text);
    return !rest.empty() && (rest.front() == '+' || rest.front() == '-');
}

// One unsigned number at the start of `text` (after blanks): its value, its
// problem and how many characters it used. Signs count as no digits.
struct LeadingNumber {
    std::uint64_t value = 0;
    ENumberProblem problem = ENumberProblem::None;
    std::size_t used = 0;
};

LeadingNumber ReadLeadingNumber(std::string_view text, int base)
{
    LeadingNumber number;
    if (SkipBlanks(text).empty() || StartsWithSign(text)) {
        number.problem = ENumberProblem::NoDigits;
        return number;
    }
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(copy.c_str(), &end, base);
    number.used = static_cast<std::size_t>(end - copy.c_str());
    if (number.used == 0)
        number.problem = ENumberProblem::NoDigits;
    else if (errno == ERANGE)
        number.problem = ENumberProblem::OutOfRange;
    number.value = value;
    return number;
}

int BaseNumber(ENumericBase base)
{
    return base == ENumericBase::Hexadecimal ? 16 : 10;
}

bool ShowsNoRange(std::uint64_t maximum, std::uint64_t minimum)
{
    return minimum == 0 && maximum == kNoUpperBound;
}

} // namespace

CSafeString BuildPromptText(const sv_wrapper& message, const sv_wrapper& caption, std::uint64_t maximum,
                            std::uint64_t minimum, ENumericBase base)
{
    CSafeString text(message);
    if (!caption.empty())
        text = text + CSafeString("\n\n") + CSafeString(caption);
    const bool hex = base == ENumericBase::Hexadecimal;
    if (ShowsNoRange(maximum, minimum)) {
        if (hex)
            text = text + CSafeString(CFormattedString("  [hexadecimal]").Text());
    } else if (hex) {
        text = text + CSafeString(CFormattedString("  [min: %llXh, max: %llXh, base: hexadecimal]", minimum,
                                                   maximum).Text());
    } else {
        text = text + CSafeString(CFormattedString("  [min: %llu, max: %llu]", minimum, maximum).Text());
    }
    return text;
}

ParsedNumber ParseNumber(const sv_wrapper& line, ENumericBase base)
{
    const std::string_view text = line.view();
    const LeadingNumber number = ReadLeadingNumber(text, BaseNumber(base));
    if (number.problem != ENumberProblem::None)
        return {0, StartsWithSign(text) ? ENumberProblem::Malformed : number.problem};
    if (!OnlyBlanks(text.substr(number.used)))
        return {0, ENumberProblem::Malformed};
    return {number.value, ENumberProblem::None};
}

IntegerAnswer CheckIntegerAnswer(const sv_wrapper& line, ENumericBase base, std::uint64_t maximum,
                                 std::uint64_t minimum)
{
    IntegerAnswer answer;
    const ParsedNumber number = ParseNumber(line, base);
    answer.problem = number.problem;
    if (number.problem != ENumberProblem::None) {
        answer.reason = CFormattedString("Entered \"%s\" (not a number):", line).Text();
        return answer;
    }
    answer.value = number.value;
    const bool aboveMaximum = maximum != kNoUpperBound && number.value > maximum;
    if (number.value < minimum || aboveMaximum) {
        answer.reason = base == ENumericBase::Hexadecimal
                            ? CFormattedString("%s [%llXh, %llXh]:", "Value must in the range", minimum, maximum).Text()
                            : CFormattedString("%s [%llu, %llu]:", "Value must in the range", minimum, maximum).Text();
        return answer;
    }
    answer.accepted = true;
    return answer;
}

CSafeString RetryPromptLine(const sv_wrapper& reason)
{
    return CFormattedString("%s   Please enter a valid value: ", reason).Text();
}

CSafeString BuildItemList(const sv_wrapper& message, const std::vector<CSafeString>& items)
{
    std::string text(message.view());
    text += '\n';
    unsigned int number = 0;
    for (const CSafeString& item : items)
        text += CFormattedString("%u - %s\n", ++number, item).Text();
    return CSafeString(std::move(text));
}

bool ParseSelection(const sv_wrapper& text, CSafeString& error, std::size_t itemCount,
                    std::vector<std::int32_t>& indices)
{
    indices.clear();
    if (text.empty())
        return false;

    std::string_view rest = text.view();
    std::vector<std::uint64_t> numbers;
    CSafeString errorText;
    bool success = false;
    for (;;) {
        const LeadingNumber number = ReadLeadingNumber(rest, 10);
        if (number.problem == ENumberProblem::NoDigits) {
            const std::string_view left = SkipBlanks(rest);
            if (left.empty()) {
                success = true;
            } else if (StartsWithSign(left)) {
                errorText = CFormattedString("non-numeric character '%c'", left.front()).Text();
            } else {
                LogAnswerNote("Couldn't parse input string: \"%s\"", rest);
            }
            break;
        }
        if (number.problem == ENumberProblem::OutOfRange) {
            LogAnswerNote("Input number is out of range: \"%s\"", rest);
            break;
        }
        rest.remove_prefix(number.used);
        if (!rest.empty() && !IsBlank(rest.front()) && std::isdigit(static_cast<unsigned char>(rest.front())) == 0) {
            errorText = CFormattedString("non-numeric character '%c'", rest.front()).Text();
            break;
        }
        numbers.push_back(number.value);
    }

    error = errorText;
    if (numbers.empty())
        return false;
    // Checked at full width, so a huge number cannot wrap into the range; an
    // index must also fit the 32-bit list it is handed back in.
    const std::uint64_t largest = std::min<std::uint64_t>(itemCount, INT32_MAX);
    for (std::uint64_t number : numbers) {
        if (number < 1 || number > largest) {
            error = CFormattedString("out of range: %llu", number).Text();
            return false;
        }
    }
    if (!success)
        return false;
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (std::uint64_t number : numbers)
        indices.push_back(static_cast<std::int32_t>(number - 1));
    return true;
}

} // namespace command_line_ui
