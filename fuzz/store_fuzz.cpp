// Loads any bytes as a configuration file, saves it, loads the saved file and saves it
// again: the second save equals the first.
#include "config/store.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = ScratchDrive() + "/in.cfg";
    const std::string first = ScratchDrive() + "/first.cfg";
    const std::string second = ScratchDrive() + "/second.cfg";
    WriteBytes(in, data, size);
    LoadConfigFile(in.c_str());
    if (SaveConfigFile(first.c_str()) != 1)
        abort();
    FreeConfig();
    LoadConfigFile(first.c_str());
    if (SaveConfigFile(second.c_str()) != 1)
        abort();
    FreeConfig();
    if (ReadBytes(first) != ReadBytes(second))
        abort();
    if (SimLiveAllocations() != 0)
        abort();
    return 0;
}
