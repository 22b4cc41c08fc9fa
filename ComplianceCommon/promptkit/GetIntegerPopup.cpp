/*
 * Runs a number prompt on top of the shared popup: the entry frame reports text changes,
 * UpdateWorkingString keeps that text and switches Ok, and the number is parsed from it again
 * whenever it is needed. Acceptance has to pass done, which refuses an unusable entry, before
 * RecordUserInput writes the number to the caller's variable. That variable stays with the caller
 * and must outlive the prompt.
 */
#include "promptkit/GetIntegerPopup.h"

#include "promptkit/GetText.h"
#include "internal/PopupBaseForm.h"
#include "groundwork/DoThrow.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace {

// Doubles as "no upper limit": a caller who passes this value as the maximum gets false from
// HasMax().
constexpr unsigned long kNoMaximum = std::numeric_limits<unsigned long>::max();

} // namespace

ZelGetIntegerPopup::ZelGetIntegerPopup(EUIMode mode, unsigned int timeout, sv_wrapper const& text,
                                       sv_wrapper const& additionalText, unsigned long* returnValue,
                                       ENumericBase base, bool setInitialValue, unsigned long max, unsigned long min,
                                       sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                                       gui::EAbortPromptState showAbortTestSuitePrompt,
                                       sv_wrapper const& abortTestSuitePromptText)
    : ZelPopupBase(mode, timeout, text, acceptPromptText, rejectPromptText, EUIEmphasis::None, showAbortTestSuitePrompt,
                   abortTestSuitePromptText)
    , m_ReturnValue(returnValue)
    , m_Hexadecimal(static_cast<std::uint32_t>(base) == 16)
    , m_SetInitialValue(setInitialValue)
    , m_Max(max)
    , m_Min(min)
{
    if (returnValue == nullptr)
        DoThrow<ZelException>("\n%s(%d): %s:\nGet Integer Popup Initialization Failure: no return value address provided!",
                              __FILE__, __LINE__, "ZelGetIntegerPopup");
    // Equal bounds pass: a minimum and maximum of 5 allow just the number 5.
    if (max < min)
        DoThrow<ZelException>("Get Integer Popup Initialization Failure: the minimum allowed is greater than the maximum allowed. (min: %llu, max: %llu)",
                              static_cast<unsigned long long>(min), static_cast<unsigned long long>(max));

    QString working;
    if (m_SetInitialValue)
        working = QString::number(*m_ReturnValue, Base());
    // Matches the capitals that the entry frame forces on typed digits, so 255 starts as FF.
    if (m_Hexadecimal)
        working = working.toUpper();
    // Needed here because the entry's signal is connected only further down, so its initial text
    // would not reach this dialog. Without an initial value the text is empty and Ok is disabled.
    UpdateWorkingString(working);

    m_Entry = new ZelGetText(ToQString(additionalText), m_Hexadecimal, m_WorkingString, m_Max, m_Min, this);
    ReplacePlaceholder(m_Entry);
    connect(m_Entry, &ZelGetText::textInputChanged, this, &ZelGetIntegerPopup::UpdateWorkingString);
}

QLineEdit* ZelGetIntegerPopup::TextInputWidget() const
{
    return m_Entry->InputWidget();
}

bool ZelGetIntegerPopup::HasMin() const
{
    return m_Min != 0;
}

bool ZelGetIntegerPopup::HasMax() const
{
    return m_Max != kNoMaximum;
}

bool ZelGetIntegerPopup::HasRange() const
{
    return HasMin() || HasMax();
}

bool ZelGetIntegerPopup::CheckNumber(unsigned long number) const
{
    // Both ends belong to the range: with 1 to 10, the numbers 1 and 10 pass while 0 and 11 fail.
    return m_Min <= number && number <= m_Max;
}

std::optional<unsigned long> ZelGetIntegerPopup::GetNumericValue() const
{
    // An empty entry means "no number", which is kept apart from an entered 0.
    if (m_WorkingString.isEmpty())
        return std::nullopt;
    bool converted = false;
    const qulonglong value = m_WorkingString.toULongLong(&converted, Base());
    if (!converted)
        return std::nullopt;
    return static_cast<unsigned long>(value);
}

bool ZelGetIntegerPopup::ValidNumericInput() const
{
    const std::optional<unsigned long> value = GetNumericValue();
    return value.has_value() && CheckNumber(*value);
}

void ZelGetIntegerPopup::UpdateWorkingString(QString const& text)
{
    m_WorkingString = text;
    Form().dialogButtons->button(QDialogButtonBox::Ok)->setEnabled(ValidNumericInput());
}

void ZelGetIntegerPopup::done(int result)
{
    // Enter with an unusable number keeps the prompt open.
    if (result == QDialog::Accepted && !ValidNumericInput())
        return;
    ZelPopupBase::done(result);
}

EUserInputState ZelGetIntegerPopup::RecordUserInput()
{
    const std::optional<unsigned long> value = GetNumericValue();
    // Without a number the caller's variable is left untouched.
    if (!value)
        return EUserInputState::ClosedUserRejected;
    *m_ReturnValue = *value;
    return EUserInputState::ClosedUserAccepted;
}
