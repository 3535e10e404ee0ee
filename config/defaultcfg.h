// The commented default configuration file, written when the program finds none.
#ifndef KAMBIO_DEFAULTCFG_H
#define KAMBIO_DEFAULTCFG_H

#include "core/records.h"

// Creates the file at path: the header comment, the template of the sections "default"
// and "defaultV", and one line "NAME=NAME,1,1.000000" per Calc currency. Ends the run
// with status 2 when the file cannot be created, written or closed.
void WriteDefaultConfig(const char* path, const CurrencyRecord* records);

#endif
