#pragma once

#include "promptkit/PopupBase.h"

#include <QString>

#include <optional>

class QLineEdit;
class ZelGetText;

// Integer prompt in decimal or hexadecimal; Ok is enabled only while the entry
// holds a number within the range.
class ZelGetIntegerPopup : public ZelPopupBase
{
    Q_OBJECT

public:
    // The maximum comes before the minimum, as in the prompt signal.
    ZelGetIntegerPopup(EUIMode mode, unsigned int timeout, sv_wrapper const& text, sv_wrapper const& additionalText,
                       unsigned long* returnValue, ENumericBase base, bool setInitialValue, unsigned long max,
                       unsigned long min, sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                       gui::EAbortPromptState showAbortTestSuitePrompt, sv_wrapper const& abortTestSuitePromptText);

    QLineEdit* TextInputWidget() const;
    bool HasMin() const;
    bool HasMax() const;
    bool HasRange() const;
    bool CheckNumber(unsigned long number) const;
    std::optional<unsigned long> GetNumericValue() const;
    bool ValidNumericInput() const;
    void UpdateWorkingString(QString const& text);

    void done(int result) override;

protected:
    EUserInputState RecordUserInput() override;

private:
    int Base() const { return m_Hexadecimal ? 16 : 10; }

    ZelGetText* m_Entry = nullptr;
    unsigned long* m_ReturnValue;
    bool m_Hexadecimal;
    bool m_SetInitialValue;
    unsigned long m_Max;
    unsigned long m_Min;
    QString m_WorkingString;
};
