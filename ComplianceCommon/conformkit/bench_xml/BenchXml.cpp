// Opens and validates a VIF and a generated 1,000-function test suite 100 times
// each and prints the mean time per open.
//
//   bench_xml [vif-file]
//
// Runs in the folder of the executable, where the schemas are installed.

#include "groundwork/Clock.h"
#include "conformkit/xml/DOMDoc.h"
#include "conformkit/xml/DOMParser.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "conformkit/xml/XmlPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int kOpens = 100;
constexpr int kSuiteFunctions = 1000;
constexpr double kTargetMilliseconds = 50.0;
constexpr const char* kSuiteNamespace = "http://www.norvane.com/DadUvuvIuiteSchema.xsd";

void WriteSuite(const std::string& file)
{
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<x:TestSuite xmlns:x=\"" << kSuiteNamespace << "\" library=\"benchtests\" name=\"Bench\">\n"
        << "  <x:Variables><x:Local type=\"LONGLONG\" name=\"Counter\" value=\"0\"/></x:Variables>\n"
        << "  <x:InitGroup><x:Function name=\"Bench_Init\"/></x:InitGroup>\n"
        << "  <x:Group name=\"Tests\">\n";
    for (int index = 0; index < kSuiteFunctions; ++index)
    {
        out << "    <x:Function name=\"Bench_Test" << index << "\" type=\"PassFailTest\" label=\"Test " << index
            << "\">\n"
            << "      <x:Parameter name=\"count\" type=\"LONGLONG\" passed=\"byRef\" value=\"Counter\"/>\n"
            << "      <x:Parameter name=\"limit\" type=\"LONG\" passed=\"byVal\" value=\"" << index << "\"/>\n"
            << "    </x:Function>\n";
    }
    out << "  </x:Group>\n"
        << "  <x:ExitGroup><x:Function name=\"Bench_Exit\"/></x:ExitGroup>\n"
        << "</x:TestSuite>\n";
}

double MeanMilliseconds(const std::function<void()>& open)
{
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < kOpens; ++round)
        open();
    const std::chrono::duration<double, std::milli> spent = Clock::now() - start;
    return spent.count() / kOpens;
}

void Report(const char* what, double milliseconds)
{
    std::printf("%-40s %8.3f ms per open%s\n", what, milliseconds,
                milliseconds < kTargetMilliseconds ? "" : "  (above the 50 ms target)");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::string vifFile = argc > 1 ? argv[1] : BENCH_SAMPLE_VIF;
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    CXmlPlatformScope platform;

    try
    {
        QTemporaryDir folder;
        const std::string suiteFile = QDir(folder.path()).filePath("Bench.daduvuvi").toStdString();
        WriteSuite(suiteFile);

        CDOMParser suiteParser("DadUvuvIuiteSchema.xsd");
        const QString suitePath = QString::fromStdString(suiteFile);
        Report("1,000-function suite", MeanMilliseconds([&] {
                   CDOMDoc suite(suiteParser, kSuiteNamespace, suitePath);
                   if (!suite.IsLoaded())
                       throw std::runtime_error("the generated suite does not validate");
               }));
        Report("VIF", MeanMilliseconds([&] { CVendorInfoFile vif(vifFile); }));
    }
    catch (const std::exception& failure)
    {
        std::fprintf(stderr, "bench_xml: %s\n", failure.what());
        return 1;
    }
    return 0;
}
