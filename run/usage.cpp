// How to call the program: the text of "KAMBIO /?", with the configuration file's path.
#include "run/usage.h"

#include "config/settings.h"
#include "core/format.h"
#include "core/report.h"
#include "platform/platform.h"

// Prints the banner, then one text whose last sentence depends on whether FormConfigPath could
// form a path. If it could, the sentence gives that path in the form ShownPath makes of it; if
// not, it says that KAMBIO_CFG is too long and shows the setting itself.
void PrintUsage()
{
    char path[KAMBIO_MAX_PATH];
    bool usable = FormConfigPath(path);
    PrintOutput("%s", BannerText);
    // This text is itself the format string, so a percent sign added to it must be doubled. Its
    // two %s take the notice first and the path second, and both depend on usable.
    PrintOutput("Brings the currency table of Calc (C:\\_DAT\\CALC.ENV) up to date from a rate file.\n\n"
                "  KAMBIO [section]     updates Calc's rates with the sections [section] and\n"
                "                       [sectionV] of the configuration file ([default] and\n"
                "                       [defaultV] without a section)\n"
                "  KAMBIO /T [section]  trial: shows where each search text is found, the number\n"
                "                       taken and the rate a run would write; writes nothing\n"
                "  KAMBIO /S FILE [section]\n"
                "                       proposes the sections that read the rate file FILE from\n"
                "                       Calc's own rates, shows them as a trial, and saves them\n"
                "                       when you answer y ([FILE's name] without a section)\n"
                "  KAMBIO /?            shows this text\n\n"
                "%s%s.\n"
                "KAMBIO.DOC tells how to write it and what every message means.\n",
                usable ? "The configuration file is " : "KAMBIO_CFG names a path too long to use: ",
                usable ? ShownPath(path) : ConfigPathSetting());
}
