#pragma once

#include <array>

// One picture per dialog the library offers, each saved as "<name>.png".
inline constexpr std::array kScreenshotNames{
    "boolean_choice", "get_integer_hex", "get_integer_decimal", "select_item", "select_multiple_items",
    "show_info_closable", "show_info_timed", "runtime_results", "certification_mode",
};
