// The processor's word arithmetic that C++ has no one-instruction form for, one form for
// each machine behind one set of names: the palmtop's as the 80186's own instructions
// (platform/dos/words.h, which only Open Watcom builds, for the palmtop's program: 16-bit
// code with doubles in integer registers, -fpc), a PC's as plain C++ (platform/pc/words.h,
// which also serves a 16-bit build of another kind, one that only checks the sources).
// Only the exact arithmetic of core/ and the platform include it.
#ifndef KAMBIO_PLATFORM_WORDS_H
#define KAMBIO_PLATFORM_WORDS_H

#if defined(__WATCOMC__) && defined(_M_I86) && defined(__SW_FPC)
#include "platform/dos/words.h"
#else
#include "platform/pc/words.h"
#endif

#endif
