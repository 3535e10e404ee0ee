// A whole run of the program with the platform's test controls set from the command line,
// each run a process of its own on every system: the failure walk's runs.
// Usage: kambio_part PROGRAM_PATH ANSWERS_FILE [--fail KIND NTH ONCE|ON] [--replace-as-dos]
//                    [--stop-step N] [-- PROGRAM ARGUMENTS...]
// It runs as the program at PROGRAM_PATH would (its configuration beside it), with the
// console's keys the bytes of ANSWERS_FILE, and at its end, however it ends but a stop
// dead, writes the calls it made of each kind of platform call, the faults it injected
// and the allocations still live:
//   #calls N N ... (one for each kind)
//   #injected N live N
#include "platform/sim/sim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int KambioMain(int argc, char** argv);

namespace {

void WriteCounts()
{
    printf("\n#calls");
    for (int k = 0; k < FaultKindCount; k++)
        printf(" %d", static_cast<int>(SimCallCount(static_cast<FaultKind>(k))));
    printf("\n#injected %d live %d\n", static_cast<int>(SimInjectedCount()), static_cast<int>(SimLiveAllocations()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: kambio_part PROGRAM_PATH ANSWERS_FILE [options] [-- arguments]\n");
        return 120;
    }
    SimSetProgramPath(argv[1]);
    std::ifstream answersFile(argv[2], std::ios::binary);
    std::stringstream answers;
    answers << answersFile.rdbuf();
    static std::string keys = answers.str();
    SimSetConsoleInput(keys.c_str());
    std::vector<char*> programArgs;
    static char name[] = "kambio";
    programArgs.push_back(name);
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "--fail") == 0 && i + 3 < argc) {
            SimFailNth(static_cast<FaultKind>(atoi(argv[i + 1])), atoi(argv[i + 2]), strcmp(argv[i + 3], "on") == 0);
            i += 3;
        } else if (strcmp(argv[i], "--replace-as-dos") == 0) {
            SimReplaceAsDos(true);
        } else if (strcmp(argv[i], "--stop-step") == 0 && i + 1 < argc) {
            SimStopAtStep(atoi(argv[++i]));
        } else if (strcmp(argv[i], "--") == 0) {
            for (i++; i < argc; i++)
                programArgs.push_back(argv[i]);
        }
    }
    programArgs.push_back(nullptr);
    atexit(WriteCounts);
    return KambioMain(static_cast<int>(programArgs.size()) - 1, programArgs.data());
}
