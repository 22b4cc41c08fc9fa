#include "benchsim/file/BenchFileText.h"

#include <sstream>

#include <rapidjson/error/en.h>

#include "groundwork/JsonNesting.h"

namespace BenchFile {

rapidjson::Document ParseBenchText(std::string_view text, const std::string& name)
{
    rapidjson::Document document;
    const SJsonReading reading = ReadJsonText(document, text, kMaxNesting);
    if (reading)
        return document;
    std::ostringstream message;
    if (reading.tooDeep)
        message << name << ": " << JsonNestingWords(kMaxNesting) << " at "
                << PlaceInTextWords(text, reading.result.Offset());
    else
        message << name << ": not valid JSON at " << PlaceInTextWords(text, reading.result.Offset()) << ": "
                << rapidjson::GetParseError_En(reading.result.Code());
    throw BenchFileError(message.str());
}

} // namespace BenchFile
