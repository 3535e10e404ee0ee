// Error reporting: the message, the prompt, the key and the exit status of a failed step.
#include "run/report.h"

#include "platform/platform.h"

#include <stdarg.h>

const char BannerText[] = "Kambio v0.6 - Currency Converter (c) the Kambio developers, free software\n";

void ReportError(int16_t code, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    PrintErrorList(format, values);
    va_end(values);
    if (code == 0)
        return;
    PrintError("Press any key to exit...");
    ReadKey();
    EndProcess(code);
}

void FatalExit(const char* message, int16_t code)
{
    RestoreTextDisplay();
    PrintError("Fatal error: %s\n", message);
    EndProcess(code);
}

void RestoreTextDisplay()
{
    if (DisplayServiceCall(0x1000, 0, 0x0A0B, 0) == 8)
        DisplayServiceCall(0x0003, 0, 0, 0);
}
