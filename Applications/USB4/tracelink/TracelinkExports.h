#pragma once
// Plain-named exports of libtracelink besides its version.

extern "C" int TracelinkDoNothing();
