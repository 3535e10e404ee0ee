// The short text of "KAMBIO /?" on the palmtop's daily program, whose companion holds the
// full one.
#include "run/usage.h"

#include "config/settings.h"
#include "core/format.h"
#include "core/report.h"
#include "platform/platform.h"

void PrintShortUsage(const char* companion)
{
    char path[KAMBIO_MAX_PATH];
    FormConfigPath(path);
    PrintOutput("%s", BannerText);
    PrintOutput("  KAMBIO [section]     updates Calc's rates from the rate file\n"
                "  KAMBIO /T [section]  trial: what each search text finds; writes nothing\n"
                "  KAMBIO /S FILE       proposes the sections that read the rate file FILE\n"
                "  KAMBIO /?            this text\n\n"
                "The trial, the proposal and the full text of /? are %s's, beside KAMBIO.EXE.\n"
                "The configuration file is %s.\n", companion, ShownPath(path));
}
