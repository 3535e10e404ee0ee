// The processor's word arithmetic that C++ has no one-instruction form for, one form for
// each machine behind one set of names: the palmtop's as the 80186's own instructions
// (platform/dos/words.h, which only Open Watcom builds), a PC's as plain C++
// (platform/pc/words.h). Only the exact arithmetic of core/ and the platform include it.
#ifndef KAMBIO_PLATFORM_WORDS_H
#define KAMBIO_PLATFORM_WORDS_H

#if defined(__WATCOMC__) && defined(_M_I86)
#include "platform/dos/words.h"
#else
#include "platform/pc/words.h"
#endif

#endif
