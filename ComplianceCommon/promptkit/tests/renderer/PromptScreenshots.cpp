// Renders every dialog of the library on a real window system and saves each
// as a PNG, so their look can be checked by eye. Usage: prompt_screenshots <folder>
#include "promptkit/BooleanChoicePopup.h"
#include "promptkit/CertificationModePopup.h"
#include "EventWait.h"
#include "promptkit/GetIntegerPopup.h"
#include "ScreenshotNames.h"
#include "promptkit/SelectItemPopup.h"
#include "promptkit/SelectMultipleItemsPopup.h"
#include "promptkit/ShowInfoPopup.h"
#include "promptkit/TestSuiteRuntimeInfo.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using DialogMaker = std::function<std::unique_ptr<QDialog>()>;

std::vector<CSafeString> Lanes(int count)
{
    std::vector<CSafeString> items;
    for (int i = 0; i < count; ++i)
        items.emplace_back(QStringLiteral("Lane %1 adapter").arg(i).toUtf8().constData());
    return items;
}

bool SaveScreenshot(QDialog& dialog, QString const& path)
{
    if (auto* popup = qobject_cast<ZelPopupBase*>(&dialog); popup != nullptr && popup->HasTimeout())
        popup->InitPopupTimers();
    dialog.show();
    if (!prompttest::WaitUntilExposed(dialog))
        return false;
    // Let the window system paint before the picture is taken.
    const Deadline settle(std::chrono::milliseconds(200));
    prompttest::WaitFor([&] { return settle.expired(); });
    QPixmap picture = dialog.screen()->grabWindow(dialog.winId());
    if (picture.isNull())
        picture = dialog.grab();
    const bool saved = !picture.isNull() && picture.save(path, "PNG");
    dialog.reject();
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath("."))
    {
        std::fprintf(stderr, "cannot create the output folder %s\n", argv[1]);
        return 2;
    }

    bool answer = true;
    unsigned long hexValue = 0x1F;
    unsigned long decimalValue = 0;
    int chosen = -1;
    std::vector<int>* chosenList = nullptr;
    ResultSummary results;
    results.counters = {3, 2, 3, 1, 1, 1, 2};

    const std::vector<std::pair<std::string_view, DialogMaker>> makers{
        {"boolean_choice", [&] { return std::make_unique<ZelBooleanChoicePopup>(
                               EUIMode::Modal, ZelPopupBase::kNoTimeout, sv_wrapper("Is the cable connected?"),
                               &answer, sv_wrapper("Connected"), sv_wrapper("Not yet"),
                               gui::EAbortPromptState::Show, sv_wrapper()); }},
        {"get_integer_hex", [&] { return std::make_unique<ZelGetIntegerPopup>(
                                EUIMode::Modal, 30000, sv_wrapper("Enter the router's <b>route string</b>"),
                                sv_wrapper("Route string"), &hexValue, ENumericBase::Hexadecimal, true, 0xFFFFFF,
                                0x1, sv_wrapper(), sv_wrapper(), gui::EAbortPromptState::Show,
                                sv_wrapper("Abort Test Suite")); }},
        {"get_integer_decimal", [&] { return std::make_unique<ZelGetIntegerPopup>(
                                    EUIMode::Modal, ZelPopupBase::kNoTimeout, sv_wrapper("How many loops?"),
                                    sv_wrapper("Between 1 and 100"), &decimalValue, ENumericBase::Decimal, false,
                                    100, 1, sv_wrapper("Start"), sv_wrapper("Skip"), gui::EAbortPromptState::Hide,
                                    sv_wrapper()); }},
        {"select_item", [&] { return std::make_unique<ZelSelectItemPopup>(
                            EUIMode::Modal, ZelPopupBase::kNoTimeout, sv_wrapper("Choose the port under test"),
                            Lanes(6), &chosen, sv_wrapper(), sv_wrapper(), gui::EAbortPromptState::Show,
                            sv_wrapper()); }},
        {"select_multiple_items", [&] { return std::make_unique<ZelSelectMultipleItemsPopup>(
                                      EUIMode::Modal, ZelPopupBase::kNoTimeout, sv_wrapper("Choose the lanes"),
                                      Lanes(40), &chosenList, sv_wrapper(), sv_wrapper(),
                                      gui::EAbortPromptState::Hide, sv_wrapper()); }},
        {"show_info_closable", [&] { return std::make_unique<ZelShowInfoPopup>(
                                   EUIMode::Modal, ZelPopupBase::kNoTimeout,
                                   sv_wrapper("Unplug the device now.<ul><li>Port 1</li><li>Port 2</li></ul>"),
                                   true, sv_wrapper("Done"), EUIEmphasis::Warning, gui::EAbortPromptState::Show,
                                   sv_wrapper()); }},
        {"show_info_timed", [&] { return std::make_unique<ZelShowInfoPopup>(
                                EUIMode::Modeless, 12000, sv_wrapper("Waiting for the link to train."), false,
                                sv_wrapper(), EUIEmphasis::Information, gui::EAbortPromptState::Show,
                                sv_wrapper()); }},
        {"runtime_results", [&] { return std::make_unique<TestSuiteRuntimeInfo>(
                                sv_wrapper("Lane Margining"), sv_wrapper("Group: Lane Margining"), results, true,
                                nullptr); }},
        {"certification_mode", [&] { return std::make_unique<CertificationModePopup>(
                                   "TID-0042", "Bench 3", "B2.107", "Retimer on port 2", nullptr); }},
    };

    int failures = 0;
    for (const char* name : kScreenshotNames)
    {
        const auto maker = std::find_if(makers.begin(), makers.end(), [&](auto const& m) { return m.first == name; });
        const QString path = folder.filePath(QString::fromLatin1(name) + ".png");
        std::unique_ptr<QDialog> dialog = maker != makers.end() ? maker->second() : nullptr;
        if (!dialog || !SaveScreenshot(*dialog, path))
        {
            std::fprintf(stderr, "could not render %s to %s\n", name, qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
