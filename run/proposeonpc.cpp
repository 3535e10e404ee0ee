// "KAMBIO /S" in the palmtop's companion: the proposal needs more memory for its data than
// the companion's one data segment leaves (the page's survey, the vote's evidence and the
// proposed lines, some 64 KB beside the trial's own), so the palmtop names the PC, whose
// proposal a copy of the palmtop's drive C: takes home.
#include "run/propose.h"

#include "core/format.h"
#include "core/report.h"
#include "core/status.h"

void ProposeConfiguration(int, char**, TrialFaults*)
{
    PrintError("KAMBIO /S runs on a PC: run kambio /S there against a copy of the palmtop's drive C:, and copy\n"
               "KAMBIO.CFG back beside KAMBIO.EXE\n");
    EndRun(ExitMachineOrCalcFile);
}
