// The processor's word arithmetic that C++ has no one-instruction form for, one form for
// each machine behind one set of names: the palmtop's as the 80186's own instructions
// (platform/dos/words.h, which only Open Watcom builds, for the palmtop's daily program:
// 16-bit code of the small model, whose data all lie in DS, with doubles in integer
// registers, -fpc), a PC's as plain C++ (platform/pc/words.h, which also serves the
// palmtop's companion, whose data lie in segments of their own, and a 16-bit build of
// another kind, one that only checks the sources).
// Only the exact arithmetic of core/ and the platform include it.
#ifndef KAMBIO_PLATFORM_WORDS_H
#define KAMBIO_PLATFORM_WORDS_H

#if defined(__WATCOMC__) && defined(_M_I86) && defined(__SW_FPC) && defined(__SMALL__)
#include "platform/dos/words.h"
#else
#include "platform/pc/words.h"
#endif

#endif
