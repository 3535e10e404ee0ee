// The daily program's arguments (arguments.cpp), as its start gives them to main.
#ifndef KAMBIO_DOS_ARGUMENTS_H
#define KAMBIO_DOS_ARGUMENTS_H

// The arguments, the program's path first, then a null pointer.
extern "C" char** programArguments;

// Splits the command tail in place into arguments after the program's path: their count,
// the path included.
extern "C" int SplitArguments(char* tail, char* path);

#endif
