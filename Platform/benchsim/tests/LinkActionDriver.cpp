#include "LinkActionDriver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LinkActions.h"
#include "groundwork/Clock.h"

void ApplyLinkAction(fabric::Fabric& fabric, const fabric::Route& exerciser, std::string_view line)
{
    std::istringstream words{std::string(line)};
    std::vector<std::string> split;
    for (std::string word; words >> word;)
        split.push_back(word);
    ASSERT_FALSE(split.empty());
    const fabric::LinkActionKind* kind = fabric::LinkActionKind::Find(split[0]);
    ASSERT_NE(kind, nullptr) << line;
    fabric::LinkActionCall call;
    call.kind = kind;
    call.text = "Link " + std::string(line);
    call.line = 1;
    const std::vector<std::string_view> arguments(split.begin() + 1, split.end());
    ASSERT_EQ(kind->read(arguments, call.arguments), "") << line;
    fabric.scheduleLinkActions(1, exerciser, {fabric::TimedLinkAction{Clock::now(), std::move(call)}});
    fabric.catchUp();
}
