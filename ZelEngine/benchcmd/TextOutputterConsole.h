#pragma once
// The console's outputter: empties the framework's output buffer onto
// standard output, formatted pieces as terminal rich text.
#include "conformkit/log/TextOutputter.h"

class TextOutputterConsole : public TextOutputter
{
    Q_OBJECT

public:
    // Refresh requests from any thread are served on this object's thread.
    TextOutputterConsole();
    ~TextOutputterConsole() override = default;

    void InitPalettes() override {}
    void WriteBufferedText(bool refreshDone) override;
    bool CanShowOutput() override { return true; }
};
