// Scan benchmark: the rate file scan against a plain read of the same file through the
// same byte stream. Run by bench/run.sh, which makes the drive and sets KAMBIO_DRIVE_C.
#include "calcenv/calctable.h"
#include "config/settings.h"
#include "core/records.h"
#include "platform/sim/sim.h"
#include "platform/platform.h"
#include "rates/scanner.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const Page = "c:\\rates\\big.htm";

// fresh keeps the slots as loaded and configured, while records is the copy that each scan works
// on.
struct Prepared {
    CurrencyRecord records[CalcSlotCount];
    CurrencyRecord fresh[CalcSlotCount];
    JobSettings job;
    int64_t size = 0;
};

// The first call loads everything and later calls return the same object, so the benchmarks share
// one setup however often the library calls them. It runs before the timed loops and is never
// freed.
Prepared* Prepare()
{
    static Prepared* prepared = nullptr;
    if (prepared != nullptr)
        return prepared;
    prepared = new Prepared;
    SimSetProgramPath((std::string(getenv("KAMBIO_BENCH_PROGRAM")) + "/kambio").c_str());
    SimSetConsoleInput("");
    LoadCalcCurrencies(prepared->fresh);
    InitJobSettings(&prepared->job);
    ReadConversionSettings(prepared->fresh, &prepared->job);
    int16_t file = OpenBinaryRead(Page);
    prepared->size = SeekBinaryEnd(file);
    CloseBinary(file);
    return prepared;
}

// The scan as configured (range 0), with DecimalMark=. (1), and with WholeWords=1 (2).
void ScanRates(benchmark::State& state)
{
    Prepared* p = Prepare();
    // A copy, so that the options set for one range do not carry over into the next through the
    // shared settings.
    JobSettings job = p->job;
    job.decimalMark = state.range(0) == 1 ? '.' : 0;
    job.wholeWords = state.range(0) == 2 ? 1 : 0;
    for (auto _ : state) {
        // Puts back the unconverted slots before each scan, so that no iteration starts from the
        // last one's results. The copy is timed too, and it is shallow: both arrays hold the same
        // searchText pointers.
        memcpy(p->records, p->fresh, sizeof p->records);
        benchmark::DoNotOptimize(ScanRateFile(&job, p->records));
    }
    // Checks what the last iteration left; slot 0 is not checked.
    for (int i = 1; i < CalcSlotCount; i++)
        if (p->records[i].state != Converted)
            state.SkipWithError("a currency was not found");
    state.SetBytesProcessed(state.iterations() * p->size);
}

void PlainRead(benchmark::State& state)
{
    Prepared* p = Prepare();
    static ByteStream stream;
    // Opening and closing the stream count in the time.
    for (auto _ : state) {
        OpenByteStream(&stream, Page);
        uint32_t sum = 0;
        for (int16_t c; (c = ReadStreamByte(&stream)) != EndOfStream;)
            sum += static_cast<uint32_t>(c);
        CloseByteStream(&stream);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * p->size);
}

}  // namespace

BENCHMARK(ScanRates)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
