// The set-up proposal, "KAMBIO /S FILE [section]": the configuration that reads the rate
// file FILE right for Calc's table, proposed from the page and Calc's current rates, shown
// with the trial's report of what a run would take, and saved to the configuration file
// when the user answers y. Calc's file is never written, and Calc never closed.
#ifndef KAMBIO_PROPOSE_H
#define KAMBIO_PROPOSE_H

#include "core/report.h"

// Runs the proposal for the command line (argv[1] is /S or /s), its faults kept in
// faults; ends the run: status 0 when the sections were saved, 1 when nothing was, and a
// run's status and message when FILE cannot be read.
KAMBIO_NO_RETURN void ProposeConfiguration(int argc, char** argv, TrialFaults* faults);

#endif
