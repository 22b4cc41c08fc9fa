#pragma once
// UTF conversions. Results are made and freed by this library's code, whichever
// library releases them. Malformed input is replaced as Qt replaces it (U+FFFD).

#include "groundwork/CustomUniquePtr.h"
#include "groundwork/SvWrapper.h"

#include <string>

custom_unique_ptr<std::u16string> Utf8ToUtf16(const sv_wrapper& text);
custom_unique_ptr<std::string> Utf16ToUtf8(u16sv_wrapper text);
// Wide characters are taken as 32-bit code points.
custom_unique_ptr<std::string> StdWStrToUtf8(wsv_wrapper text);
