// The test function of the whole-run benchmark's generated suites: a counted test that does
// nothing, so what is timed is everything around it.
extern "C" __attribute__((visibility("default"))) bool Noop_Test()
{
    return true;
}
