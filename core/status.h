// The exit statuses of the whole program, one per step that can end the run.
#ifndef KAMBIO_STATUS_H
#define KAMBIO_STATUS_H

enum ExitStatus {
    ExitSuccess = 0,             // the run completed
    ExitMachineOrCalcFile = 1,   // wrong machine, Calc file or backup; also after a default configuration file was written
    ExitDefaultConfig = 2,       // the default configuration file could not be written
    ExitConfigContent = 3,       // a fault in the configuration file
    ExitRateFile = 4,            // the rate file cannot be opened, read or lacks the start text
    ExitRateNumber = 5,          // a number in the rate file is missing, too long or not above 0
    ExitCalcRewrite = 6,         // rewriting the Calc file failed
    ExitBaseRates = 7,           // the base currency's rates in Calc cannot anchor the computation
    ExitScanCheck = 70,          // a checking build (KAMBIO_SCAN_CHECK) met a remembered step the matchers do not take
    ExitOutOfMemory = 99,        // memory ran out (the configuration store, a table's rows, a survey)
    ExitInsertFailed = 255       // an insertion into the configuration store was given up
};

#endif
