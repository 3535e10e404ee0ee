// The conversion settings of one run, read from the configuration file beside the
// program, with the console dialogue that offers entries for currencies without one.
#ifndef KAMBIO_SETTINGS_H
#define KAMBIO_SETTINGS_H

#include "core/records.h"

// Fills job from the job section and every InCalc slot that has an entry from the values
// section (Configured, or Base at position 0), asks about each currency without an entry
// and saves the lines the user agreed to add (a failed save is reported, and the run goes
// on). Gives 0 when the run goes on, 1 when there was no configuration file and a default
// one was written. Ends the run with status 3 on a fault in the file, 2 when the default
// file cannot be written. A trial writes no file and asks nothing; it keeps the faults of
// the currency entries and of the base, and ends with status 1 without a file.
int16_t ReadConversionSettings(CurrencyRecord* records, JobSettings* job);

// What ReadConversionSettings reads once the file is in the store (config/store.h): the
// job section and the values section of job->section, as the file shown names them; a
// trial keeps the keys that name no Calc currency. Asks nothing and saves nothing.
void ReadStoredSettings(CurrencyRecord* records, JobSettings* job, const char* shown);

// The configuration file's path: the one the user set (on a PC, KAMBIO_CFG), else the
// program's drive, folder and name with ".cfg". False when the user set one that cannot
// be used (ConfigPathSetting() tells what).
bool FormConfigPath(char* path);

// After a trial's settings: the keys of the values section that name no Calc currency,
// separated by commas (cut with "..." when too many), or an empty text.
const char* NamesCalcLacks();

#endif
