// The names of USB language identifiers (LANGID: bits 0-9 the primary
// language, bits 10-15 the sublanguage).
#include "hostchecks/checks/DeviceChecks.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

struct Sublanguage {
    std::uint8_t number;
    const char* suffix;
};

struct Language {
    std::uint16_t primary;
    const char* name;
    std::initializer_list<Sublanguage> sublanguages;
};

const Language kLanguages[] = {
    {0x00, "NEUTRAL", {}},
    {0x01, "ARABIC", {{1, "SAUDI_ARABIA"}, {2, "IRAQ"}, {3, "EGYPT"}, {4, "LIBYA"}, {5, "ALGERIA"}, {6, "MOROCCO"},
                      {7, "TUNISIA"}, {8, "OMAN"}, {9, "YEMEN"}, {10, "SYRIA"}, {11, "JORDAN"}, {12, "LEBANON"},
                      {13, "KUWAIT"}, {14, "UAE"}, {15, "BAHRAIN"}, {16, "QATAR"}}},
    {0x02, "BULGARIAN", {}},
    {0x03, "CATALAN", {}},
    {0x04, "CHINESE", {{1, "TRADITIONAL"}, {2, "SIMPLIFIED"}, {3, "HONGKONG"}, {4, "SINGAPORE"}, {5, "MACAU"}}},
    {0x05, "CZECH", {}},
    {0x06, "DANISH", {}},
    {0x07, "GERMAN", {{2, "SWISS"}, {3, "AUSTRIAN"}, {4, "LUXEMBOURG"}, {5, "LIECHTENSTEIN"}}},
    {0x08, "GREEK", {}},
    {0x09, "ENGLISH", {{1, "US"}, {2, "UK"}, {3, "AUS"}, {4, "CAN"}, {5, "NZ"}, {6, "EIRE"}, {7, "SOUTH_AFRICA"},
                       {8, "JAMAICA"}, {9, "CARIBBEAN"}, {10, "BELIZE"}, {11, "TRINIDAD"}, {12, "ZIMBABWE"},
                       {13, "PHILIPPINES"}}},
    {0x0A, "SPANISH", {{2, "MEXICAN"}, {3, "MODERN"}, {4, "GUATEMALA"}, {5, "COSTA_RICA"}, {6, "PANAMA"},
                       {7, "DOMINICAN_REPUBLIC"}, {8, "VENEZUELA"}, {9, "COLOMBIA"}, {10, "PERU"}, {11, "ARGENTINA"},
                       {12, "ECUADOR"}, {13, "CHILE"}, {14, "URUGUAY"}, {15, "PARAGUAY"}, {16, "BOLIVIA"},
                       {17, "EL_SALVADOR"}, {18, "HONDURAS"}, {19, "NICARAGUA"}, {20, "PUERTO_RICO"}}},
    {0x0B, "FINNISH", {}},
    {0x0C, "FRENCH", {{2, "BELGIAN"}, {3, "CANADIAN"}, {4, "SWISS"}, {5, "LUXEMBOURG"}, {6, "MONACO"}}},
    {0x0D, "HEBREW", {}},
    {0x0E, "HUNGARIAN", {}},
    {0x0F, "ICELANDIC", {}},
    {0x10, "ITALIAN", {{2, "SWISS"}}},
    {0x11, "JAPANESE", {}},
    {0x12, "KOREAN", {}},
    {0x13, "DUTCH", {{2, "BELGIAN"}}},
    {0x14, "NORWEGIAN", {{1, "BOKMAL"}, {2, "NYNORSK"}}},
    {0x15, "POLISH", {}},
    {0x16, "PORTUGUESE", {{1, "BRAZILIAN"}}},
    {0x18, "ROMANIAN", {}},
    {0x19, "RUSSIAN", {}},
    {0x1A, "CROATIAN / SERBIAN", {{2, "LATIN"}, {3, "CYRILLIC"}}},
    {0x1B, "SLOVAK", {}},
    {0x1C, "ALBANIAN", {}},
    {0x1D, "SWEDISH", {{2, "FINLAND"}}},
    {0x1E, "THAI", {}},
    {0x1F, "TURKISH", {}},
    {0x20, "URDU", {{1, "PAKISTAN"}, {2, "INDIA"}}},
    {0x21, "INDONESIAN", {}},
    {0x22, "UKRAINIAN", {}},
    {0x23, "BELARUSIAN", {}},
    {0x24, "SLOVENIAN", {}},
    {0x25, "ESTONIAN", {}},
    {0x26, "LATVIAN", {}},
    {0x27, "LITHUANIAN", {}},
    {0x29, "FARSI", {}},
    {0x2A, "VIETNAMESE", {}},
    {0x2B, "ARMENIAN", {}},
    {0x2C, "AZERI", {{1, "LATIN"}, {2, "CYRILLIC"}}},
    {0x2D, "BASQUE", {}},
    {0x2F, "MACEDONIAN", {}},
    {0x30, "SUTU", {}},
    {0x36, "AFRIKAANS", {}},
    {0x37, "GEORGIAN", {}},
    {0x38, "FAEROESE", {}},
    {0x39, "HINDI", {}},
    {0x3E, "MALAY", {{1, "MALAYSIA"}, {2, "BRUNEI_DARUSSALAM"}}},
    {0x3F, "KAZAK", {}},
    {0x41, "SWAHILI", {}},
    {0x43, "UZBEK", {{1, "LATIN"}, {2, "CYRILLIC"}}},
    {0x44, "TATAR", {}},
    {0x45, "BENGALI", {}},
    {0x46, "PUNJABI", {}},
    {0x47, "GUJARATI", {}},
    {0x48, "ORIYA", {}},
    {0x49, "TAMIL", {}},
    {0x4A, "TELUGU", {}},
    {0x4B, "KANNADA", {}},
    {0x4C, "MALAYALAM", {}},
    {0x4D, "ASSAMESE", {}},
    {0x4E, "MARATHI", {}},
    {0x4F, "SANSKRIT", {}},
    {0x55, "BURMESE", {}},
    {0x57, "KONKANI", {}},
    {0x58, "MANIPURI", {}},
    {0x59, "SINDHI", {}},
    {0x60, "KASHMIRI", {{2, "INDIA"}}},
    {0x61, "NEPALI", {{2, "INDIA"}}},
    {0xFF, "RESERVED_FOR_HID_CLASS_USE", {{1, "HID_USAGE_DATA_DESCRIPTOR"}, {60, "HID_VENDOR_DEFINED_1"},
                                          {61, "HID_VENDOR_DEFINED_2"}, {62, "HID_VENDOR_DEFINED_3"},
                                          {63, "HID_VENDOR_DEFINED_4"}}},
};

// The HID class's sublanguages stand alone, without the primary's name.
constexpr std::uint16_t kHidPrimary = 0xFF;
constexpr std::uint16_t kPrimaryMask = 0x03FF;
constexpr unsigned kSublanguageShift = 10;

} // namespace

RETURN_CODE ZelDevice_GetLanguageIDDescription(std::uint16_t languageId, char* text)
{
    const std::uint16_t primary = languageId & kPrimaryMask;
    const std::uint8_t sublanguage = static_cast<std::uint8_t>(languageId >> kSublanguageShift);
    for (const Language& language : kLanguages) {
        if (language.primary != primary)
            continue;
        const char* suffix = nullptr;
        for (const Sublanguage& sub : language.sublanguages)
            if (sub.number == sublanguage)
                suffix = sub.suffix;
        if (suffix == nullptr)
            std::snprintf(text, kLanguageIdTextSize, "%s", language.name);
        else if (primary == kHidPrimary)
            std::snprintf(text, kLanguageIdTextSize, "%s", suffix);
        else
            std::snprintf(text, kLanguageIdTextSize, "%s_%s", language.name, suffix);
        return 0;
    }
    std::snprintf(text, kLanguageIdTextSize, "%s", "UNKNOWN LANGUAGE ID");
    return 0x40000000u;
}
