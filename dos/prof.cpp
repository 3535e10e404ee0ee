// Test-only: where a full update's instructions go under DOSBox. Runs the program's steps
// in the program's own order, timing each with the PIT (channel 0 set to count down once
// a tick, so a reading has 1/1,193,182 s steps), then times single operations in loops.
// With a fixed cycle count, PIT counts convert to instructions through the two-instruction
// calibration loop timed the same way. Writes PROF.TXT: one line "name instructions".
// With /R it stops after the run (for an instruction log of the run alone). With /P it
// samples instead: the timer interrupts the run every 100 PIT units, and SAMPLES.TXT counts
// where it stood, by 16-byte steps of the code (bench/dos_samples.py names the functions
// from the map); "/P name" counts the samples of that step alone (load-calc, settings,
// scan, compute or store).
#include "calcenv/calcreal.h"
#include "calcenv/calctable.h"
#include "config/settings.h"
#include "core/decimal.h"
#include "core/shortest.h"
#include "core/real.h"
#include "core/records.h"
#include "rates/compute.h"
#include "rates/scanner.h"

#include <conio.h>
#include <dos.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

#include "spin.h"

static volatile unsigned long __far* const biosTicks =
    static_cast<volatile unsigned long __far*>(MK_FP(0x0040, 0x006C));

// PIT units since the BIOS tick count was 0.
static unsigned long Now()
{
    unsigned long before, after;
    unsigned count;
    do {
        before = *biosTicks;
        outp(0x43, 0x00);
        count = inp(0x40);
        count |= static_cast<unsigned>(inp(0x40)) << 8;
        after = *biosTicks;
    } while (before != after);
    return before * 65536UL + (65536UL - (count == 0 ? 65536UL : count));
}

static int out;   // PROF.TXT (the C library's stdio would not fit beside the run's steps)

// Writes the line "name number" (the number in decimal) to the file.
static void WriteNamedNumber(int file, const char* name, unsigned long number)
{
    char line[60];
    strcpy(line, name);
    strcat(line, " ");
    ultoa(number, line + strlen(line), 10);
    strcat(line, "\n");
    write(file, line, strlen(line));
}
static unsigned long spinUnits;   // PIT units of the calibration loop's 5,242,800 instructions
static unsigned long mark;

static void Report(const char* name, unsigned long units, unsigned long repeats)
{
    unsigned long long instructions = units * 5242800ULL / (static_cast<unsigned long long>(spinUnits) * repeats);
    WriteNamedNumber(out, name, static_cast<unsigned long>(instructions));
}

static const char* sampledLap;       // the one step sampled, or none for all of them
static volatile bool samplingLap = true;

// Ends the step of that name and begins the next one, which is sampled alone when it is
// the one "/P name" asked for.
static void Lap(const char* name, const char* next)
{
    unsigned long now = Now();
    Report(name, now - mark, 1);
    if (sampledLap != 0)
        samplingLap = next != 0 && strcmp(next, sampledLap) == 0;
    mark = Now();
}

static uint8_t field[CalcRealSize];

// The sampling profile: where the timer found the run, by 16-byte steps of the code, and
// the interrupts that found it elsewhere (in DOS or the BIOS).
static uint16_t __far samples[4096];
static uint16_t samplesElsewhere;
static uint16_t codeSegment;

static void __interrupt __far TakeSample(union INTPACK r)
{
    if (samplingLap && r.w.cs == codeSegment)
        samples[r.w.ip >> 4]++;
    else if (samplingLap)
        samplesElsewhere++;
    outp(0x20, 0x20);
}

static void WriteSamples()
{
    int file = open("SAMPLES.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_TEXT);
    for (unsigned i = 0; i < 4096; i++) {
        char step[8];   // the step's first address, in hexadecimal
        if (samples[i] != 0)
            WriteNamedNumber(file, utoa(i << 4, step, 16), samples[i]);
    }
    WriteNamedNumber(file, "elsewhere", samplesElsewhere);
    close(file);
}
static volatile double sink;

int main(int argc, char** argv)
{
    out = open("PROF.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_TEXT);
    // Channel 0, both bytes, mode 2 (rate generator), the full period: one count a unit.
    outp(0x43, 0x34);
    outp(0x40, 0);
    outp(0x40, 0);
    bool sampling = argc > 1 && strcmp(argv[1], "/P") == 0;
    bool runOnly = sampling || (argc > 1 && strcmp(argv[1], "/R") == 0);   // no loops around the run
    if (sampling && argc > 2) {
        sampledLap = argv[2];
        samplingLap = false;
    }
    void(__interrupt __far * timer)() = _dos_getvect(8);
    if (sampling) {
        codeSegment = FP_SEG(reinterpret_cast<void __far*>(&WriteSamples));
        _disable();
        _dos_setvect(8, reinterpret_cast<void(__interrupt __far*)()>(TakeSample));
        outp(0x43, 0x34);
        outp(0x40, 100);
        outp(0x40, 0);
        _enable();
    }
    unsigned long start = Now();
    if (!runOnly)
        SpinLoop();
    spinUnits = Now() - start + 1;

    mark = Now();
    CurrencyRecord records[CalcSlotCount];
    JobSettings job;
    InitJobSettings(&job);
    Lap("start", "load-calc");
    LoadCalcCurrencies(records);
    Lap("load-calc", "settings");
    if (argc > 1 && !runOnly)
        job.section = argv[1];
    ReadConversionSettings(records, &job);
    Lap("settings", "scan");
    ScanRateFile(&job, records);
    Lap("scan", "compute");
    ComputeRates(records);
    Lap("compute", "store");
    StoreCalcCurrencies(records);
    Lap("store", 0);
    ReleaseCurrencies(records);
    ReleaseSettings(&job);

    if (sampling) {
        _disable();
        _dos_setvect(8, timer);
        _enable();
        WriteSamples();
    }
    if (runOnly) {
        outp(0x43, 0x36);
        outp(0x40, 0);
        outp(0x40, 0);
        close(out);
        return 0;
    }
    const unsigned long n = 200;
    const double values[] = {0.92165898617511521, 1.085, 26.514, 1.0, 0.0012345678901234567};
    const char* names[] = {"17-digit", "1.085", "26.514", "1", "small"};
    for (int v = 0; v < 5; v++) {
        char name[40];
        memset(field, 0, sizeof field);
        unsigned long t = Now();
        for (unsigned long i = 0; i < n; i++)
            EncodeCalcReal(values[v], field);
        strcpy(name, "encode-");
        strcat(name, names[v]);
        Report(name, Now() - t, n);
        t = Now();
        for (unsigned long i = 0; i < n; i++)
            sink = DecodeCalcReal(field);
        strcpy(name, "decode-");
        strcat(name, names[v]);
        Report(name, Now() - t, n);
    }
    const char* texts[] = {"1.0850", "26.514", "0.92165898617511521", "1234567"};
    for (int k = 0; k < 4; k++) {
        char name[40];
        unsigned long t = Now();
        for (unsigned long i = 0; i < n; i++)
            sink = ConvertDecimalText(texts[k], 0);
        strcpy(name, "convert-");
        strcat(name, texts[k]);
        Report(name, Now() - t, n);
    }
    double a = values[0], b = values[2];
    unsigned long t = Now();
    for (unsigned long i = 0; i < n; i++)
        sink = DivideReals(a, b);
    Report("divide", Now() - t, n);
    t = Now();
    for (unsigned long i = 0; i < n; i++)
        sink = MultiplyReals(a, b);
    Report("multiply", Now() - t, n);
    t = Now();
    for (unsigned long i = 0; i < n; i++)
        sink = SubtractReals(a, b);
    Report("subtract", Now() - t, n);
    t = Now();
    for (unsigned long i = 0; i < n; i++)
        sink = RealBelow(b, a) ? a : b;
    Report("compare", Now() - t, n);
    uint8_t digits[17];
    int16_t exponent;
    t = Now();
    for (unsigned long i = 0; i < n; i++)
        FormShortestDigits(a, digits, &exponent);
    Report("shortest", Now() - t, n);
    // Its parts, on a rate as pages write it.
    ScaledDecimal scaled;
    t = Now();
    for (unsigned long i = 0; i < n; i++)
        ScaleByTable(1.085, &scaled);
    Report("scale-table-1.085", Now() - t, n);
    t = Now();
    for (unsigned long i = 0; i < n; i++)
        ChooseShortest(&scaled, false, digits, &exponent);
    Report("choose-1.085", Now() - t, n);
    t = Now();
    for (unsigned long i = 0; i < n; i++) {
        ScalingWork work;
        ScaleExactly(1.085, &scaled, &work);
    }
    Report("scale-exactly-1.085", Now() - t, n);
    t = Now();
    for (unsigned long i = 0; i < n; i++)
        sink = ConvertDecimalDigits(digits, 17, -17);
    Report("digits", Now() - t, n);
    t = Now();
    for (unsigned long i = 0; i < n; i++)
        sink = 0;
    Report("loop", Now() - t, n);

    // Back to the BIOS's mode 3.
    outp(0x43, 0x36);
    outp(0x40, 0);
    outp(0x40, 0);
    close(out);
    return 0;
}
