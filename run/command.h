// What the command line asks for beside a real run, and how a run ends. Two forms, one
// linked into each program: run/command.cpp for a program that holds the trial and the
// full usage text (every PC program, and the palmtop's companion), run/handover.cpp for
// the palmtop's daily program, which hands the trial to its companion.
#ifndef KAMBIO_COMMAND_H
#define KAMBIO_COMMAND_H

#include "core/records.h"
#include "core/report.h"

#include <stdint.h>

// Takes "/?" (the usage text, then the run's end), "/S" or "/s" (the set-up proposal,
// which ends the run) and "/T" or "/t" (a trial, its faults kept in faults), or the
// companion's run of them; gives the index of the argument that names the section.
int TakeCommand(int argc, char** argv, TrialFaults* faults);

// The run's end after the computation: a trial's report, or Calc's file rewritten.
void FinishRun(CurrencyRecord* records, const double* oldRate2, const JobSettings* job, int16_t scanned);

#endif
