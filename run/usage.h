// How to call the program: the text of "KAMBIO /?".
#ifndef KAMBIO_USAGE_H
#define KAMBIO_USAGE_H

// Writes how to call the program, and where its configuration file is, to standard output.
void PrintUsage();

#endif
