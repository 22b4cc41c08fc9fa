#pragma once
// The prompt observer: one process-wide hook that the prompt interface tells of
// every prompt, with its text when it is raised and its answer when it closes.
// Unset unless a simulated bench is loaded, whose operator acts out the prompts
// that ask for hands and may answer them in the person's place.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "groundwork/UIEnums.h"

enum class EPromptKind : std::int32_t {
    BooleanChoice,
    GetInteger,
    SelectItem,
    SelectMultipleItems,
    ShowInfo,
    PickVIF,  // PickSingleVIF
    PickVIFs, // PickMultipleVIFs
    PickFile, // PickSingleFile
};

// What a prompt asks.
struct CPromptQuestion {
    EPromptKind kind = EPromptKind::ShowInfo;
    // The question or message; the caption for the pickers.
    std::string text;
    // The integer prompt's caption; the single-file picker's filter.
    std::string additionalText;
    // The choices of the selection prompts.
    std::vector<std::string> items;
    // The integer prompt's range, and its starting value when it shows one.
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    std::optional<std::uint64_t> initial;
    bool modal = true;
};

// How a prompt ended and what it answered. A value that is absent is not
// written: an integer prompt accepted without one keeps the value it shows.
struct CPromptAnswer {
    EUserInputState state = EUserInputState::ClosedUserAccepted;
    bool choice = false;                   // yes/no: true for yes
    std::optional<std::uint64_t> integer;  // integer prompt
    std::vector<std::int32_t> items;       // selection prompts: the chosen indexes
    std::vector<std::string> files;        // pickers: none when nothing was picked
    bool abortSuite = false;               // the operator asked to abort the test suite
};

class CPromptObserver
{
public:
    virtual ~CPromptObserver() = default;
    // A prompt is raised. An answer returned takes the person's place: the
    // prompt is not shown and the answer comes back as if the person gave it.
    // None lets the person answer.
    virtual std::optional<CPromptAnswer> PromptRaised(const CPromptQuestion& question) = 0;
    // The prompt has closed with this answer, the observer's own or the person's.
    virtual void PromptClosed(const CPromptQuestion& question, const CPromptAnswer& answer, bool answeredByObserver) = 0;
};

// Sets the observer of the process (null: none) and returns the one it replaces.
CPromptObserver* InstallPromptObserver(CPromptObserver* observer);
