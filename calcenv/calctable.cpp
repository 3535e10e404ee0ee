// Calc's environment file: read whole, backed up, its currency table decoded into the
// working array, and written back whole with only the converted rates re-encoded.
#include "calcenv/calctable.h"

#include "calcenv/calcreal.h"
#include "core/format.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"

#include <string.h>

const char CalcEnvPath[] = "c:\\_dat\\calc.env";
const char CalcBakPath[] = "c:\\_dat\\calc.bak";

namespace {

// The messages given in more than one place here, each stored once.
const char UnableToReadText[] = "Unable to read %s\n";
const char UnableToWriteText[] = "Unable to write to %s\n";
const char TooShortText[] = "Calc Environment file %s is too short\n";

const char CalcMagic[] = "HPCNF1";
const uint16_t MagicLength = 6;
const uint16_t BaseOffset = 6;        // where the table base B is stored
const uint16_t RateTable1At = 489;    // B + 489: first rate table
const uint16_t RateTable2At = 1217;   // B + 1217: second rate table
const uint16_t NameTableAt = 1510;    // B + 1510: name table
const uint16_t NameEntrySize = 15;
const uint32_t TablesEnd = 1825;      // B + 1825: one past the name table's last byte
const int32_t LargestImage = 65535;

// The file held in memory between load and store.
struct CalcEnvImage {
    uint8_t* data;         // owned: the whole file as read
    uint16_t size;         // the file's length
    uint16_t tableBase;    // B
    uint8_t* rateTable1;
    uint8_t* rateTable2;
    uint8_t* nameTable;
};

CalcEnvImage image;


// Reads the whole file into the image; every failure ends the run.
void ReadImage()
{
    ReleaseCalcImage();   // one image at a time
    int16_t file = OpenBinaryRead(CalcEnvPath);
    if (file == NoFile)
        ReportError(ExitMachineOrCalcFile, UnableToOpenText, CalcEnvPath);
    int32_t length = SeekBinaryEnd(file);
    if (length < 0) {
        CloseBinary(file);
        ReportError(ExitMachineOrCalcFile, UnableToReadText, CalcEnvPath);
    }
    if (length > LargestImage) {
        CloseBinary(file);
        ReportError(ExitMachineOrCalcFile, "Calc Environment file %s is too large\n", CalcEnvPath);
    }
    image.size = static_cast<uint16_t>(length);
    image.data = image.size != 0 ? static_cast<uint8_t*>(AllocMemory(image.size)) : nullptr;
    if (image.data == nullptr) {
        CloseBinary(file);
        ReportError(ExitMachineOrCalcFile, "Memory allocation error\n");
    }
    if (!SeekBinary(file, 0) || ReadBinary(file, image.data, image.size) != image.size) {
        CloseBinary(file);
        ReportError(ExitMachineOrCalcFile, UnableToReadText, CalcEnvPath);
    }
    CloseBinary(file);
}

// The backup replaces the old one whole, as Calc's file is replaced; a link in its place
// gives way to it and what the link points to is never written.
void WriteBackup()
{
    int16_t file = BeginBinaryReplacement(CalcBakPath, ReplaceLinkItself);
    if (file == NoFile)
        ReportFileError(ExitMachineOrCalcFile, UnableToCreateText, CalcBakPath);
    bool written = WriteBinary(file, image.data, image.size) == image.size;
    if (!EndBinaryReplacement(file, written, CalcBakPath))
        ReportFileError(ExitMachineOrCalcFile, UnableToWriteText, CalcBakPath);
}

// Checks the magic and that the tables lie inside the file; sets the table positions.
void LocateTables()
{
    if (image.size < MagicLength || memcmp(image.data, CalcMagic, MagicLength) != 0)
        ReportError(ExitMachineOrCalcFile, "Invalid Calc Environment file %s\n", CalcEnvPath);
    if (image.size < BaseOffset + 2)
        ReportError(ExitMachineOrCalcFile, TooShortText, CalcEnvPath);
    image.tableBase = static_cast<uint16_t>(image.data[BaseOffset] | (image.data[BaseOffset + 1] << 8));
    if (static_cast<uint32_t>(image.tableBase) + TablesEnd > image.size)
        ReportError(ExitMachineOrCalcFile, TooShortText, CalcEnvPath);
    image.rateTable1 = image.data + image.tableBase + RateTable1At;
    image.rateTable2 = image.data + image.tableBase + RateTable2At;
    image.nameTable = image.data + image.tableBase + NameTableAt;
}

void ReadSlot(CurrencyRecord* record, int16_t slot)
{
    const uint8_t* entry = image.nameTable + slot * NameEntrySize;
    record->searchText = nullptr;
    record->reversed = false;
    record->placeholder = false;
    record->entryLine = 0;
    record->laterEntryLine = 0;
    if (entry[0] == 0) {
        record->name[0] = '\0';
        record->state = Empty;
        record->rate1 = 0.0;
        record->rate2 = 0.0;
        return;
    }
    int16_t length = 0;
    while (length < CalcNameLength && entry[length] != 0) {
        char c = static_cast<char>(entry[length]);
        record->name[length++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    record->name[length] = '\0';
    record->state = InCalc;
    const uint8_t* field1 = image.rateTable1 + slot * CalcRealSize;
    const uint8_t* field2 = image.rateTable2 + slot * CalcRealSize;
    record->rate2 = DecodeCalcReal(field2);
    record->rate1 = SameCalcDigits(field1, field2) ? record->rate2 : DecodeCalcReal(field1);
}

}  // namespace

void ReleaseCalcImage()
{
    FreeMemory(image.data);
    image.data = nullptr;
    image.size = 0;
}

namespace {

// A replacement of Calc's file cut short between its last two steps (the old file
// deleted, the new one not yet renamed) is finished, and that ends the run: the update it
// belonged to is complete, and the backup still holds the file from before it. The new
// file counts as whole when it begins with the magic and holds the currency table; it was
// renamed to its name only once it was written and closed.
void FinishCutShortUpdate()
{
    int16_t file = OpenWaitingReplacement(CalcEnvPath);
    if (file == NoFile)
        return;
    uint8_t head[BaseOffset + 2];
    bool whole = ReadBinary(file, head, sizeof head) == static_cast<int32_t>(sizeof head) &&
                 memcmp(head, CalcMagic, MagicLength) == 0;
    int32_t length = SeekBinaryEnd(file);
    CloseBinary(file);
    uint32_t tableEnd = static_cast<uint32_t>(head[BaseOffset] | (head[BaseOffset + 1] << 8)) + TablesEnd;
    if (!whole || length < 0 || static_cast<uint32_t>(length) < tableEnd || length > LargestImage)
        return;
    char newPath[KAMBIO_MAX_PATH];
    FormReplacementName(CalcEnvPath, newPath);
    if (InTrial()) {
        PrintOutput("%s holds an update of %s that was cut short; a real run puts it in its place\n", newPath,
                    CalcEnvPath);
        EndRun(ExitSuccess);
    }
    if (!FinishReplacement(CalcEnvPath))
        ReportError(ExitCalcRewrite, UnableToWriteText, CalcEnvPath);
    PrintOutput("Finished the update that was cut short: %s is now %s\n", newPath, CalcEnvPath);
    EndRun(ExitSuccess);
}

}  // namespace

int16_t LoadCalcCurrencies(CurrencyRecord* records)
{
    // One run at a time replaces the files of Calc's folder; a trial replaces none.
    if (!InTrial() && !HoldRunLock(CalcEnvPath))
        ReportError(ExitMachineOrCalcFile, "Another run of Kambio is updating %s; try again when it has ended\n",
                    CalcEnvPath);
    FinishCutShortUpdate();
    ReadImage();
    if (!InTrial())
        WriteBackup();
    LocateTables();
    int16_t count = 0;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        ReadSlot(&records[slot], slot);
        if (records[slot].state == InCalc)
            count++;
    }
    if (count == 0)
        ReleaseCalcImage();
    return count;
}

void StoreCalcCurrencies(const CurrencyRecord* records)
{
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        if (records[slot].state != Converted)
            continue;
        // A rate1 of the very bits of rate2 (a base whose two rates agree) takes rate2's bytes.
        uint8_t* field1 = image.rateTable1 + slot * CalcRealSize;
        uint8_t* field2 = image.rateTable2 + slot * CalcRealSize;
        const CurrencyRecord* record = &records[slot];
        if (EncodeCalcReal(record->rate2, field2) && memcmp(&record->rate1, &record->rate2, sizeof record->rate1) == 0)
            CopyCalcDigits(field2, field1);
        else
            EncodeCalcReal(record->rate1, field1);
    }
    // The new image is written beside the file and takes its place only once it is whole,
    // so that a failure leaves Calc's file as it was. A file that has vanished is not made
    // anew, and one the user made read-only is not replaced.
    int16_t file = FileExists(CalcEnvPath) ? BeginBinaryReplacement(CalcEnvPath, ReplaceLinkTarget) : NoFile;
    if (file == NoFile)
        ReportFileError(ExitCalcRewrite, UnableToOpenText, CalcEnvPath);
    bool written = WriteBinary(file, image.data, image.size) == image.size;
    if (!EndBinaryReplacement(file, written, CalcEnvPath))
        ReportFileError(ExitCalcRewrite, UnableToWriteText, CalcEnvPath);
    ReleaseCalcImage();
}
