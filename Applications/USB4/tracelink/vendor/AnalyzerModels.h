#pragma once
// The analyzer models the system knows, by the low byte of their hardware code.
#include <array>
#include <cstdint>

struct AnalyzerModel {
    std::uint8_t code;
    const char* name;
    // The speed value getAnalyzerSpeed gives.
    int speed;
    bool asymmetricLinks;
};

inline constexpr std::array<AnalyzerModel, 2> kAnalyzerModels = {{
    {0x11, "Voyager M4x Analyzer", 1, false},
    {0x13, "Voyager M480x Analyzer", 2, false},
}};

inline constexpr const char* kUnknownAnalyzerModel = "Unknown Analyzer Device";

// Null for a code of no known model.
inline const AnalyzerModel* FindAnalyzerModel(std::int64_t hardwareCode)
{
    for (const AnalyzerModel& model : kAnalyzerModels)
        if (model.code == static_cast<std::uint8_t>(hardwareCode & 0xFF))
            return &model;
    return nullptr;
}
