// The scan's rules written out plainly, one byte at a time, without any of the scanner's
// shortcuts (no step cache, no byte kinds, no chains, no run-skipping): the model that the
// scanner's model test and the scan's fuzz target hold the scanner to.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

struct ModelRecord {
    std::string text;   // empty: InCalc without entry
    int position = 1;   // -N: the N-th number before the text
};

struct ModelJob {
    std::string file;
    std::string startText;   // empty: none
    int startOffset = 0;
    bool skipComments = false;
    char decimalMark = 0;     // 0: the plain number reading
    bool wholeWords = false;
    std::string endText;      // empty: none
    std::vector<ModelRecord> records;
};

// What a scan gives: its status (0 when it returned), and on the output its result and a
// line for each record with a text, "<state> <value>", the value with 17 digits when the
// state is Converted, else 0; on the error stream its messages, as the program writes them.
struct ModelResult {
    int status = 0;
    std::string out;
    std::string err;
};

// The scan of job.file as the rules say, the rate file named c:rates.txt in messages.
ModelResult ModelScan(const ModelJob& job);

// The text in upper case, as the settings give the scanner its search texts.
std::string Upper(std::string text);

// Sets up the scanner's inputs for the job: the records (slot i named N<i>, its text the
// job's in upper case) and the job's settings.
void SetUpScan(const ModelJob& job, CurrencyRecord* records, JobSettings* settings);

// Frees what SetUpScan made.
void ReleaseScan(CurrencyRecord* records, JobSettings* settings);

// The scanner's outcome in the model's form: its result and the records' lines.
std::string ScanOutcome(int16_t result, const ModelJob& job, const CurrencyRecord* records);
