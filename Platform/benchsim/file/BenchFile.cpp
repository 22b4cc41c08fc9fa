#include "benchsim/file/BenchFile.h"

#include <stdexcept>

#include "benchsim/file/BenchFileChain.h"
#include "benchsim/file/BenchSection.h"

namespace BenchFile {

namespace {

// Each file of the chain is read as the whole bench it stands for, the base's first, so that an
// error of a base names the base; the last is the bench.
ChainVisitor IntoBuilder(BenchBuilder& builder)
{
    return [&builder](const BenchJson& top, const std::string& name) {
        builder = BenchBuilder();
        builder.source(name);
        BenchSection::ReadGroup(top, builder);
        // Some conflicts show only when the parts of two sections meet (a PCI
        // function where a host interface already is): make the bench once to see.
        try {
            (void)builder.build();
        } catch (const std::invalid_argument& error) {
            throw BenchFileError(name + ": " + error.what());
        }
    };
}

} // namespace

BenchBuilder Read(const std::string& path)
{
    BenchBuilder builder;
    ReadChain(path, IntoBuilder(builder));
    return builder;
}

BenchBuilder Parse(std::string_view text, const std::string& name)
{
    BenchBuilder builder;
    ParseChain(text, name, IntoBuilder(builder));
    return builder;
}

} // namespace BenchFile
