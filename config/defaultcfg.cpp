// The default configuration file: a commented starting point the user edits, in the
// text format that the configuration store reads back.
#include "config/defaultcfg.h"

#include "config/store.h"
#include "core/format.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"

namespace {

const char DefaultTemplate[] =
    "[default]\n"
    ";name of file containing conversion data\n"
    "file=c:mypathmyfile.ext\n"
    ";offset in bytes from start of file where to start, string to start search\n"
    "start=0\n"
    ";suncomment to ignore html comments <!-- -->\n"
    "SkipHtmlComments=1\n"
    "\n"
    "[defaultV]\n"
    ";Format:\n"
    ";CalcName=FileName,numbers,factor\n"
    ";(For base value numbers = 0)\n";

}  // namespace

void WriteDefaultConfig(const char* path, const CurrencyRecord* records)
{
    // Written beside its place and put there once whole, so that a failure leaves no
    // half-written configuration file behind.
    TextFile* file = BeginTextReplacement(path);
    if (file == nullptr)
        ReportFileError(ExitDefaultConfig, UnableToCreateText, path);
    PrintOutput("Creating configuration file %s\n", ShownPath(path));
    bool written = WriteTextFormat(file, ";default config file for %s\n", BannerText) && WriteText(file, DefaultTemplate);
    for (int16_t slot = 0; written && slot < CalcSlotCount; slot++)
        if (records[slot].state > Empty)
            written = WriteTextFormat(file, "%s=%s,%d,%f\n", records[slot].name, records[slot].name, 1, 1.0);
    if (!EndTextReplacement(file, written, path))
        ReportFileError(ExitDefaultConfig, "Error writing %s\n", path);
}
