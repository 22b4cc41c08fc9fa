#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "conformkit/state/AppState.h"
#include "groundwork/SafeString.h"

class CAppSettings;
class CCoreApplication;
class CLibWrapper;
class CUserInput;
class TextOutputter;
class ZelCustomConfiguration;
class ZelLogger;

// A front end's extra command-line option: names (the first and its aliases),
// description, value name and default value (empty for none).
using CommandLineOptionDesc = std::tuple<QStringList, QString, QString, QString>;

// Whether the command line asks for the options: "-h", "-help" or "--help", anywhere but as the
// value of an option.
bool AsksForHelp(int argc, const char* const* argv, const std::vector<CommandLineOptionDesc>& options);
// The options start-up reads and the front end's, each with its description, for the program named.
std::string CommandLineHelp(const std::string& program, const std::vector<CommandLineOptionDesc>& options);

// Parses the command line and creates the application state. The logger and the
// prompt object pass to the state; the outputter and the application stay the caller's.
void InitializeRudOzovoduvorApplication(CCoreApplication& application, ZelLogger* logger, CUserInput* userInput,
                                        TextOutputter* outputter, std::uint32_t major, std::uint32_t minor,
                                        std::uint32_t patch, std::uint32_t tweak, EAppUIType uiType, int argc,
                                        const char* const* argv, const std::vector<CommandLineOptionDesc>& options);

// The entry point an initialisation or clean-up library exports.
using LibEntryFunction = std::uint32_t (*)(CAppSettings*, CSafeString*, ZelCustomConfiguration**);

// Calls the function named by two settings; 0 when nothing was called, 1 when the
// function ended the run with ZelAppExitException, else the function's result.
std::uint32_t RunLibFunction(CLibWrapper& library, CAppSettings& settings, const basic_sv_wrapper<char>& libraryKey,
                             const basic_sv_wrapper<char>& functionKey);

// True when the user-scope setting exists and is not empty; the value goes to `value`.
bool GetLibNameFromSettings(const CAppSettings& settings, const basic_sv_wrapper<char>& key, CSafeString& value);
