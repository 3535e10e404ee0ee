// How to call the program: the text of "KAMBIO /?", in full and in short.
#ifndef KAMBIO_USAGE_H
#define KAMBIO_USAGE_H

// Writes how to call the program, and where its configuration file is, to standard output.
void PrintUsage();

// The palmtop's daily program's short form of it (run/shortusage.cpp), which names the
// companion that holds the trial and the full text.
void PrintShortUsage(const char* companion);

#endif
