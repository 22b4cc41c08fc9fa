#pragma once
// The exerciser's include files on the analyzer computer, rewritten before a
// test starts an exerciser program: each operation formats a fixed template
// padded with blanks and writes it over the file from byte 0. Every failure
// throws ZelRunTimeException (0x40000000).
#include "fabrictests/procedures/ConfigSpeed.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>

class TestAnalyzer;

// 0 the device folder, any other value the host folder.
enum TestDir : std::uint32_t
{
    TEST_DIR_DEVICE = 0,
    TEST_DIR_HOST = 1,
};

// The folder below the exerciser folder; other values behave as none.
enum PathType : std::uint32_t
{
    PATH_TYPE_NONE = 0,
    PATH_TYPE_DEVICE = 1,
    PATH_TYPE_HOST = 2,
};

// The test whose include file a SetIteration form writes.
enum TestNumber : std::uint32_t
{
    TD_4_37 = 0,
    TD_4_4 = 1,
    TD_4_010 = 2,
    TD_4_011 = 3,
    TD_4_012 = 4,
    TD_4_013 = 5,
    TD_4_014 = 6,
    TD_4_015 = 7,
    TD_4_016 = 8,
    TD_4_28 = 9,
    TD_4_29 = 10,
    TD_4_30 = 11,
    TD_4_40 = 12,
    TD_4_41 = 13,
    TD_4_42 = 14,
    TD_4_43 = 15,
    TD_5_001 = 16,
    TD_5_009 = 17,
    TD_6_004 = 18,
};

// Written as a truth word: 0 "USB4_TRUE ", any other value "USB4_FALSE".
enum HEC : std::uint32_t
{
    HEC_TRUE = 0,
    HEC_FALSE = 1,
};
enum IFC : std::uint32_t
{
    IFC_TRUE = 0,
    IFC_FALSE = 1,
};
enum EFC : std::uint32_t
{
    EFC_TRUE = 0,
    EFC_FALSE = 1,
};
enum ISE : std::uint32_t
{
    ISE_TRUE = 0,
    ISE_FALSE = 1,
};
enum ESE : std::uint32_t
{
    ESE_TRUE = 0,
    ESE_FALSE = 1,
};
enum WithHotPlug : std::uint32_t
{
    WITH_HOT_PLUG_TRUE = 0,
    WITH_HOT_PLUG_FALSE = 1,
};
enum WithNotification : std::uint32_t
{
    WITH_NOTIFICATION_TRUE = 0,
    WITH_NOTIFICATION_FALSE = 1,
};

// The link state of the exerciser's link-layer state machine.
enum LLSMParam : std::uint32_t
{
    LLSM_CL0 = 0,
    LLSM_TRAINING = 1,
    LLSM_CL0S = 2,
    LLSM_CL1 = 3,
    LLSM_CL2 = 4,
};

// 0 the adapter (AT), any other value a retimer (RT).
enum ATorRT : std::uint32_t
{
    TARGET_AT = 0,
    TARGET_RT = 1,
};

// Written as decimal numbers: 0 tEnterLFPS1, 1 30 seconds, 2 the short exit
// time of the CL0s tests.
enum ExitTime : std::uint32_t
{
    EXIT_TIME_TENTERLFPS1 = 0,
    EXIT_TIME_30_SECONDS = 1,
    EXIT_TIME_SHORT = 2,
};

// When the exerciser requests the low-power state: 0 once PM Secondary is
// configured, 1 after the first request of the unit under test, 2 never.
enum CLxExerciserBehavior : std::uint32_t
{
    CLX_REQUEST_AFTER_PM_SECONDARY = 0,
    CLX_REQUEST_AFTER_UUT_REQUEST = 1,
    CLX_REQUEST_NEVER = 2,
};

// The template of "TestConfiguration.ginc" (176 characters at indent level 0).
extern const char* TestConfigContents;

// One in-place edit: the first m_length characters of m_text at byte m_position.
class FieldValue
{
public:
    FieldValue(unsigned long position, sv_wrapper text);

    std::uint64_t m_position;
    std::uint64_t m_length;
    CSafeString m_text;
};

// One include file on the analyzer computer, under the exerciser folder.
class ConfigFile
{
public:
    // testFolder may be empty; the SetIteration forms give it with a trailing backslash.
    ConfigFile(PathType type, sv_wrapper testFolder, sv_wrapper fileName);

    // Refuses a settings name part that is not a plain folder name before anything is written.
    void ModifyFile(FieldValue& value, TestAnalyzer& analyzer);

    CSafeString m_path;

private:
    // The two outside texts the path is built from, checked by ModifyFile.
    CSafeString m_appName;
    CSafeString m_explicitName;
};

class ConfigureExerciser
{
public:
    ConfigureExerciser(TestDir dir, TestAnalyzer& analyzer);

    void SetGen(ConfigSpeed speed, bool rsfec);
    void SetIteration(TestNumber test, LLSMParam state);
    void SetIteration(TestNumber test, ATorRT target, unsigned int retimerIndex);
    void SetIteration(TestNumber test, ExitTime exitTime, CLxExerciserBehavior action);
    void SetIteration(TestNumber test, ExitTime exitTime);
    void SetIteration(TestNumber test, unsigned int dleCount, unsigned int retimerIndex);
    void SetIteration(TestNumber test, unsigned int retimerIndex);
    void SetIteration(TestNumber test, LLSMParam state, unsigned char lane);
    void SetIteration(TestNumber test, HEC hec);
    void SetIteration(TestNumber test, WithHotPlug hotPlug, WithNotification notification);
    void SetIterationFlowControl(TestNumber test, IFC ifc, EFC efc, ISE ise, ESE ese);
    void SetIterationLaneOnly(TestNumber test, unsigned char lane);

    TestDir m_dir;
    // Not owned.
    TestAnalyzer& m_analyzer;
};

// The state's text; throws "Internal error:  GetStringForLLSM" for another value.
const char* GetStringForLLSM(LLSMParam state);
