/*
 * Picks the caller's text or a UTF-8 fallback, treating null and empty alike.
 */
#include "promptkit/PromptText.h"

bool IsSupplied(sv_wrapper const& text)
{
    return text.data() != nullptr && !text.empty();
}

QString TextOr(sv_wrapper const& text, char const* fallback)
{
    return IsSupplied(text) ? ToQString(text) : QString::fromUtf8(fallback);
}
