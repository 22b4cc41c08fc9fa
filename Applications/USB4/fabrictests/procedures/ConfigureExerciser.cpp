/*
 * Rewrites the exerciser's include files so that the next exerciser program runs with the chosen
 * settings. A SetIteration form checks that the test number suits it, fills a printf template and
 * passes the text to Write, which finds the file in a table and wraps path and text in a
 * ConfigFile and a FieldValue. ModifyFile then checks the folder names, initializes the analyzer
 * and has it write the text at byte 0. SetGen takes the same route with one shared file outside
 * the Device and Host folders. The text goes over the old one in place, so the padding of
 * templates and words matters.
 */
#include "fabrictests/procedures/ConfigureExerciser.h"

#include "fabrictests/procedures/TestAnalyzer.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FlatString.h"

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace {

// A visible text and the blanks after it, so that a shorter value written
// later covers what a longer one left.
std::string Padded(std::string_view visible, std::size_t blanks)
{
    return std::string(visible) + std::string(blanks, ' ');
}

// The slots are Gen 3 support, Gen 2 RS-FEC, Gen 3 RS-FEC and Gen 4 support, in the order SetGen
// passes them. Each gets a ten-character word, so the filled text keeps one length: 90 fixed
// characters, 40 for the words and 78 blanks make 208.
const std::string kTestConfig = Padded(
    "CONST GEN_3_SUPPORT = %s\n\nCONST GEN_2_RSFEC = %s\nCONST GEN_3_RSFEC = %s\n\nCONST GEN_4_SUPPORT = %s\n", 78);
// The state texts differ in length, which the blanks absorb: with USB4_LLSM_STATE_TRAINING the
// text is 125 characters, with USB4_LLSM_STATE_CL0 it is 120, and the five left over from the
// longer one are blanks.
const std::string kClxTemplate = Padded("CLx = %s\n", 94);
const std::string kTargetTemplate = Padded("#Target  = [AT = 1 | RT = 2]\nTarget   = %d\nRT_Index = %d", 20);
const std::string kRepetitionTemplate = Padded("Repetition_Action = %d\nRepetition_ExitTime_Index = %d\n", 376);
const std::string kExitTimeTemplate = Padded("Repetition_ExitTime_Index = %d\n", 87);
const std::string kDleTemplate = Padded("DLE_Count = %d\nRT_Index = %d\n", 14);
const std::string kRetimerTemplate = Padded("RT_Index = %d\n", 15);
const std::string kLinkStateLaneTemplate =
    Padded("Repetition_Link_State = %s\n# Repetition_Link_State = USB4_LLSM_STATE_TRAINING\n\nRepetition_Lane = "
           "USB4_LANE_%u\n# Repetition_Lane = USB4_LANE_1\n",
           17);
const std::string kLaneTemplate = Padded("Repetition_Lane = USB4_LANE_%u\n# Repetition_Lane = USB4_LANE_1\n", 17);
const std::string kHecTemplate = "HEC_ERROR_ENABLE = %s           \n";
const std::string kFlowControlTemplate =
    Padded("Const IFC = %s\nConst EFC = %s\nConst ISE = %s\nConst ESE = %s\n", 33);
const std::string kHotPlugTemplate = "WITH_HOT_PLUG = %s\nWITH_NOTIFICATION = %s           \n";

constexpr const char* kRoot = "C:/ProgramData/";
constexpr const char* kTestConfigFile = "TestConfiguration.ginc";

// The table below needs one row per TestNumber in the order of the enum. Neighbours may share a
// file: TD_4_010 and TD_4_011 both lead to TD.4.010.ginc.
struct TestFiles {
    const char* folder; // with the trailing backslash the analyzer computer takes
    const char* file;
};

// By TestNumber.
constexpr TestFiles kTestFiles[] = {
    {"TD.4.37\\", "TD.4.37.ginc"},   {"TD.4.4\\", "TD.4.4.ginc"},     {"TD.4.010\\", "TD.4.010.ginc"},
    {"TD.4.010\\", "TD.4.010.ginc"}, {"TD.4.012\\", "TD.4.012.ginc"}, {"TD.4.012\\", "TD.4.012.ginc"},
    {"TD.4.014\\", "TD.4.014.ginc"}, {"TD.4.014\\", "TD.4.014.ginc"}, {"TD.4.016\\", "TD.4.016.ginc"},
    {"TD.4.28\\", "TD.4.28.ginc"},   {"TD.4.29\\", "TD.4.29.ginc"},   {"TD.4.30\\", "TD.4.30.ginc"},
    {"TD.4.40\\", "TD.4.40.ginc"},   {"TD.4.41\\", "TD.4.41.ginc"},   {"TD.4.42\\", "TD.4.42.ginc"},
    {"TD.4.43\\", "TD.4.43.ginc"},   {"TD.5.001\\", "TD.5.001.ginc"}, {"TD.5.009\\", "TD.5.009.ginc"},
    {"TD.6.004\\", "TD.6.004.ginc"},
};

// Zero is the true word because the enums passed here number their TRUE value 0. A bool must not
// be passed: true would convert to 1 and give USB4_FALSE. The blank after USB4_TRUE makes both
// words ten characters long.
const char* TruthWord(std::uint32_t value) { return value == 0 ? "USB4_TRUE " : "USB4_FALSE"; }

// The template filled in, without the log's indent: the file holds the template's own text.
template <typename... Args>
std::string Filled(const std::string& format, const Args&... args)
{
    CSimpleBuffer buffer;
    CBasicFlatString(buffer, printf_format<Args...>(format), args...);
    // A buffer without data becomes an empty string, since building a std::string from a null
    // pointer is undefined.
    return buffer.Data() != nullptr ? std::string(buffer.Data()) : std::string();
}

// Only a plain folder name may become part of the remote path.
void RequirePlainFolderName(const CSafeString& name)
{
    // Separators, a colon, a lone dot and two dots in a row anywhere are refused, so "a..b" fails
    // too while "a.b" passes. Empty text passes, which an unset suffix relies on.
    const std::string_view text(name);
    if (text.find_first_of("/\\:") != std::string_view::npos || text.find("..") != std::string_view::npos ||
        text == ".")
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "\"%s\" is not a plain folder name; the exerciser files are not written there.",
                                     name);
}

// Runs first in each setter that takes a TestNumber, so a number outside the list throws before
// Write uses it as an index.
void RequireTest(TestNumber test, std::initializer_list<TestNumber> accepted)
{
    for (const TestNumber value : accepted)
        if (value == test)
            return;
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  unknown test iteration type %d",
                                 static_cast<int>(test));
}

CSafeString SettingsName() { return CAppState::AppSettings()->AppName(); }

CSafeString ExplicitSuffix()
{
    // An unset variable gives an empty suffix, and the folder is then the settings name alone.
    const char* value = std::getenv("MP_EXPLICIT");
    return value != nullptr ? CSafeString(value) : CSafeString();
}

} // namespace

// Points into kTestConfig, which is built at run time, so this definition must stay below it.
// Static initializers in other source files cannot count on it being set yet.
const char* TestConfigContents = kTestConfig.c_str();

FieldValue::FieldValue(unsigned long position, sv_wrapper text)
    : m_position(position), m_length(text.size()), m_text(text)
{
}

// Only builds the path; the two outside names are kept as members so that ModifyFile can check
// them before anything is written. For a device test with TD_4_4 the path ends in
// Exerciser/Device/TD.4.4\TD.4.4.ginc.
ConfigFile::ConfigFile(PathType type, sv_wrapper testFolder, sv_wrapper fileName)
    : m_appName(SettingsName()), m_explicitName(ExplicitSuffix())
{
    std::string path = std::string(kRoot) + "Norvane Test Suite/" + m_appName.std_string() +
                       m_explicitName.std_string() + "/Lecroy/Exerciser/";
    if (type == PATH_TYPE_DEVICE)
        path += "Device/";
    else if (type == PATH_TYPE_HOST)
        path += "Host/";
    // A view without data counts as no folder, and the file then sits directly in the folder built
    // so far.
    path.append(testFolder.data() != nullptr ? std::string_view(testFolder.data(), testFolder.size()) : "");
    path.append(std::string_view(fileName.data(), fileName.size()));
    m_path = CSafeString(path);
}

void ConfigFile::ModifyFile(FieldValue& value, TestAnalyzer& analyzer)
{
    try {
        RequirePlainFolderName(m_appName);
        RequirePlainFolderName(m_explicitName);
        // Joined they are one folder: a name ending in a dot and one starting with one make "..".
        RequirePlainFolderName(CSafeString((m_appName.std_string() + m_explicitName.std_string()).c_str()));
        if (!analyzer.initializeAnalyzer(ANALYZER_EXERCISER, REPORT_ANALYZER_FAILURE))
            DoThrow<ZelRunTimeException>(
                TEST_STATUS_ABORT,
                "Analyzer initialization failed.  Make sure analyzer is plugged in and software installed.\n");
        if (!analyzer.modifyFile(m_path, value))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failed to write to file: %s", m_path);
    } catch (const std::bad_alloc&) {
        // Passed on unchanged, because building the message below would need memory again.
        throw;
    } catch (const std::exception& error) {
        // Failures that arrive as a std::exception leave as one abort error that adds the file
        // path to their message. A thrown bare status matches neither handler and passes through
        // as it is.
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Attempt to modify exerciser file failed.\n  file: \"%s\"\n  message: %s", m_path,
                                     error.what());
    }
}

ConfigureExerciser::ConfigureExerciser(TestDir dir, TestAnalyzer& analyzer) : m_dir(dir), m_analyzer(analyzer) {}

namespace {

// The table is indexed without a check here, so callers must run RequireTest first. Position 0
// makes the text replace the file from its start.
void Write(const ConfigureExerciser& exerciser, TestNumber test, const std::string& contents)
{
    const TestFiles& files = kTestFiles[test];
    ConfigFile file(exerciser.m_dir == TEST_DIR_DEVICE ? PATH_TYPE_DEVICE : PATH_TYPE_HOST, files.folder, files.file);
    FieldValue value(0, contents);
    file.ModifyFile(value, exerciser.m_analyzer);
}

} // namespace

void ConfigureExerciser::SetGen(ConfigSpeed speed, bool rsfec)
{
    // Gen 4 is only logged and then treated as Gen 3: the comparison below gives GEN_3_SUPPORT the
    // true word for it, and GEN_4_SUPPORT is written as USB4_FALSE for every speed.
    if (speed == CONFIG_SPEED_GEN4)
        CAppState::Log()->Info("Gen 4 Link Speed is currently not supported in exerciser tests.");
    const char* gen3 = speed < CONFIG_SPEED_GEN3 ? "USB4_FALSE" : "USB4_TRUE ";
    const char* rsfecWord = rsfec ? "USB4_TRUE " : "USB4_FALSE";
    ConfigFile file(PATH_TYPE_NONE, "", kTestConfigFile);
    // One flag fills both RS-FEC slots. Gen 2 with RS-FEC gives false, true, true, false.
    FieldValue value(0, Filled(TestConfigContents, gen3, rsfecWord, rsfecWord, "USB4_FALSE"));
    file.ModifyFile(value, m_analyzer);
}

void ConfigureExerciser::SetIteration(TestNumber test, LLSMParam state)
{
    RequireTest(test, {TD_4_37, TD_4_016});
    Write(*this, test, Filled(kClxTemplate, GetStringForLLSM(state)));
}

void ConfigureExerciser::SetIteration(TestNumber test, ATorRT target, unsigned int retimerIndex)
{
    RequireTest(test, {TD_4_4});
    // The file counts from 1, as the template's own "AT = 1 | RT = 2" line says, so the enum value
    // cannot be written directly.
    Write(*this, test, Filled(kTargetTemplate, target == TARGET_AT ? 1 : 2, static_cast<int>(retimerIndex)));
}

void ConfigureExerciser::SetIteration(TestNumber test, ExitTime exitTime, CLxExerciserBehavior action)
{
    RequireTest(test, {TD_4_010, TD_4_011, TD_4_012, TD_4_013});
    // The template has the action first and the exit time second, the reverse of the parameters.
    // The exit time goes in with its enum value, so EXIT_TIME_SHORT is written as 2.
    Write(*this, test, Filled(kRepetitionTemplate, static_cast<int>(action), static_cast<int>(exitTime)));
}

void ConfigureExerciser::SetIteration(TestNumber test, ExitTime exitTime)
{
    RequireTest(test, {TD_4_014, TD_4_015});
    // Unlike the form with an action, the short time is written as index 0 here, the same as
    // EXIT_TIME_TENTERLFPS1; EXIT_TIME_30_SECONDS stays 1.
    const int index = exitTime == EXIT_TIME_SHORT ? 0 : static_cast<int>(exitTime & 0xFF);
    Write(*this, test, Filled(kExitTimeTemplate, index));
}

void ConfigureExerciser::SetIteration(TestNumber test, unsigned int dleCount, unsigned int retimerIndex)
{
    RequireTest(test, {TD_4_28});
    Write(*this, test, Filled(kDleTemplate, static_cast<int>(dleCount), static_cast<int>(retimerIndex)));
}

// An ExitTime, HEC or LLSMParam argument picks its own overload; a plain number lands here and is
// written as the re-timer index.
void ConfigureExerciser::SetIteration(TestNumber test, unsigned int retimerIndex)
{
    RequireTest(test, {TD_4_29, TD_4_30});
    Write(*this, test, Filled(kRetimerTemplate, static_cast<int>(retimerIndex)));
}

void ConfigureExerciser::SetIteration(TestNumber test, LLSMParam state, unsigned char lane)
{
    RequireTest(test, {TD_4_40});
    // CL2 with lane 1 writes USB4_LLSM_STATE_CL2 and USB4_LANE_1; the template's lines that start
    // with # go into the file unchanged.
    Write(*this, test, Filled(kLinkStateLaneTemplate, GetStringForLLSM(state), static_cast<unsigned int>(lane)));
}

void ConfigureExerciser::SetIteration(TestNumber test, HEC hec)
{
    RequireTest(test, {TD_5_001});
    Write(*this, test, Filled(kHecTemplate, TruthWord(hec)));
}

void ConfigureExerciser::SetIteration(TestNumber test, WithHotPlug hotPlug, WithNotification notification)
{
    RequireTest(test, {TD_6_004});
    Write(*this, test, Filled(kHotPlugTemplate, TruthWord(hotPlug), TruthWord(notification)));
}

void ConfigureExerciser::SetIterationFlowControl(TestNumber test, IFC ifc, EFC efc, ISE ise, ESE ese)
{
    RequireTest(test, {TD_5_009});
    Write(*this, test, Filled(kFlowControlTemplate, TruthWord(ifc), TruthWord(efc), TruthWord(ise), TruthWord(ese)));
}

void ConfigureExerciser::SetIterationLaneOnly(TestNumber test, unsigned char lane)
{
    // Needs its own name: SetIteration with only an unsigned char would convert it to unsigned
    // int, reach the re-timer form and be refused there for these tests.
    RequireTest(test, {TD_4_41, TD_4_42, TD_4_43});
    Write(*this, test, Filled(kLaneTemplate, static_cast<unsigned int>(lane)));
}

const char* GetStringForLLSM(LLSMParam state)
{
    // The order follows LLSMParam from 0 to 4. The texts are literals, so the returned pointer
    // stays valid for the whole run.
    static constexpr const char* kTexts[] = {
        "USB4_LLSM_STATE_CL0", "USB4_LLSM_STATE_TRAINING", "USB4_LLSM_STATE_CL0s",
        "USB4_LLSM_STATE_CL1 ", "USB4_LLSM_STATE_CL2 ",
    };
    if (static_cast<std::uint32_t>(state) >= std::size(kTexts))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  GetStringForLLSM");
    return kTexts[state];
}
