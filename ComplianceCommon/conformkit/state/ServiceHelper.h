#pragma once
// ZelHelper: the base of the service helpers a suite's initialisation function registers.
// It starts and stops tests in the logger, tells the suite's phase and reports exceptions.
#include <cstdint>
#include <exception>
#include <string>

#include "groundwork/SafeString.h"
#include "groundwork/TestStatus.h"

class ZelSuiteRuntimeState;

class ZelHelper
{
public:
    ZelHelper() = default;
    virtual ~ZelHelper() = default;
    virtual void EndFunction() const;
    virtual bool ValidatePointers(bool throwOnFailure, TEST_STATUS status) const = 0;
    virtual std::string ValidationFailMsg(ZelSuiteRuntimeState const* state) const;

    TEST_STATUS StartTest(char const* name) const;
    TEST_STATUS StartTest(std::string const& name) const;
    TEST_STATUS StopTest(TEST_STATUS status) const;
    TEST_STATUS StopTest() const;

    static ZelSuiteRuntimeState* RuntimeState();
    bool InInitGroup() const;
    bool InMainSequence() const;
    bool InExitGroup() const;
    bool InAnyGroup() const;
    bool ValidatePointersRuntimeState(ZelSuiteRuntimeState const* state, bool throwOnFailure, TEST_STATUS status) const;

    void PrintStdExceptionMessage(TEST_STATUS status, basic_sv_wrapper<char> const& text, bool skipping) const;
    void PrintStdExceptionMessage(std::exception const& error, TEST_STATUS status, bool skipping) const;
    void PrintStdExceptionMessage(std::exception const& error, bool skipping) const;

    static void BytesToString(std::string& out, std::uint8_t const* bytes, std::size_t count,
                              basic_sv_wrapper<char> const& byteFormat, basic_sv_wrapper<char> const& separator,
                              bool append);
    static void BytesToString(std::string& out, std::uint8_t const* bytes, std::size_t count, bool append);
    static void BytesToCode(std::string& out, std::uint8_t const* bytes, std::size_t count, bool append);

private:
    void WriteSkippingNote(TEST_STATUS status) const;
    bool InPhase(std::int32_t phase) const;
};
