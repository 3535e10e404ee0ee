// Test runner under DOS: runs a program with standard input from IN.TXT (an empty one
// when there is none: a file, whose end the program can see, unlike the NUL device),
// standard output in OUT.TXT and the error stream in ERR.TXT, and writes its exit status
// to STATUS.TXT, since the emulator's shell redirects neither stream 2 nor the status.
// It also writes to TICKS.TXT the BIOS timer ticks the run took and the DOS reads it
// made (counted by HPBIOS, 0 without it).
// Usage: RUNTEST [/M<kilobytes>] PROGRAM [ARGUMENTS...]; /M leaves only that much free
// conventional memory for the program.
#include <dos.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

// The BIOS tick count at 0040:006Ch.
static unsigned long Ticks()
{
    return *static_cast<volatile unsigned long __far*>(MK_FP(0x0040, 0x006C));
}

// The DOS reads HPBIOS counted so far (INT 15h, AX=4DD5h), or 0.
static unsigned long Reads()
{
    union REGS r;
    r.w.ax = 0x4DD5;
    r.w.dx = 0;
    int86(0x15, &r, &r);
    return r.w.ax == 0x4DD5 ? 0 : (static_cast<unsigned long>(r.w.dx) << 16) | r.w.ax;
}

int main(int argc, char** argv)
{
    int first = 1;
    unsigned leaveParagraphs = 0;
    if (argc > 1 && (argv[1][0] == '/' && (argv[1][1] == 'M' || argv[1][1] == 'm'))) {
        leaveParagraphs = static_cast<unsigned>(atoi(argv[1] + 2)) * 64;
        first = 2;
    }
    if (argc <= first)
        return 2;
    if (leaveParagraphs != 0) {
        unsigned segment;
        unsigned largest = 0;
        if (_dos_allocmem(0xFFFF, &largest) != 0 && largest > leaveParagraphs) {
            unsigned take = largest - leaveParagraphs;
            _dos_allocmem(take, &segment);   // held until this runner ends
        }
    }
    int in = open("IN.TXT", O_RDONLY | O_BINARY);
    if (in < 0) {
        close(open("IN.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, S_IREAD | S_IWRITE));
        in = open("IN.TXT", O_RDONLY | O_BINARY);
    }
    int out = open("OUT.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, S_IREAD | S_IWRITE);
    int err = open("ERR.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, S_IREAD | S_IWRITE);
    int savedIn = dup(0), savedOut = dup(1), savedErr = dup(2);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsigned long readsBefore = Reads();
    unsigned long ticksBefore = Ticks();
    int status = spawnv(P_WAIT, argv[first], argv + first);
    unsigned long ticks = Ticks() - ticksBefore;
    unsigned long reads = Reads() - readsBefore;
    dup2(savedIn, 0);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(in);
    close(out);
    close(err);
    FILE* file = fopen("STATUS.TXT", "w");
    if (file != 0) {
        fprintf(file, "%d\n", status);
        fclose(file);
    }
    file = fopen("TICKS.TXT", "w");
    if (file != 0) {
        fprintf(file, "%lu %lu\n", ticks, reads);
        fclose(file);
    }
    return 0;
}
