// Files replaced whole, on every system: the one protocol of platform.h, put in order
// over the primitives each system gives (common/system.h), and the cause of a failed
// replacement as the system told it.
#include "platform/common/system.h"
#include "platform/platform.h"

namespace {

// The files of the replacement in progress, named once when it begins, so that each of
// its steps works on the very files the first one found.
ReplacementNames names;

// Why the replacement in progress failed, and what its steps were told meanwhile.
FileFailure failure;
bool diskFull = false;
uint32_t neededBytes = 0;

// The replacement of path failed: a full disk that one of its steps was told of is its
// cause, the new file beside path the file at fault. whole: its writes were the file
// whole, so that the bytes a write wanted to put are what the file needed (a text file
// is written a block at a time).
void NoteFailureOf(const char* path, int16_t cause, bool whole)
{
    if (cause == CauseNone && diskFull)
        cause = CauseDiskFull;
    if (cause == CauseNone || !FormPathWithExtension(path, ".$$T", failure.name))
        return;
    failure.cause = cause;
    failure.needed = cause == CauseDiskFull && whole ? neededBytes : 0;
}

// The last steps of a replacement: with written, the closed new file becomes the whole
// one and then takes the replaced file's place; otherwise it is removed. True when the
// replaced file holds the new contents. When the old file was deleted and the last rename
// failed (DOS's two steps), the whole file is all that is left of it, and is left for the
// next run.
bool PutReplacementInPlace(bool written)
{
    if (!written) {
        RemoveNative(names.writing);
        return false;
    }
    // A whole file beside a file that is there is what a failed write left: never used.
    if (!RemoveNative(names.whole) || !RenameNative(names.writing, names.whole)) {
        RemoveNative(names.writing);
        return false;
    }
    bool existed = NativeExists(names.target);
    if (existed && !CopyModeNative(names.target, names.whole)) {
        RemoveNative(names.whole);
        return false;
    }
    if (!ReplaceNative(names.whole, names.target, existed)) {
        if (!existed || NativeExists(names.target))
            RemoveNative(names.whole);
        return false;
    }
    return true;
}

}  // namespace

void NoteDiskFull(uint32_t needed)
{
    diskFull = true;
    if (needed > neededBytes)
        neededBytes = needed;
}

const FileFailure* LastFileFailure()
{
    return &failure;
}

int16_t BeginBinaryReplacement(const char* path, LinkRule links)
{
    failure.cause = CauseNone;
    diskFull = false;
    neededBytes = 0;
    if (!NameReplacement(path, links == ReplaceLinkTarget, &names) || NativeReadOnly(names.target))
        return NoFile;
    int16_t file = CreateNewNative(names.writing);
    if (file == NoFile)
        NoteFailureOf(path, NativeIsFolder(names.writing) ? static_cast<int16_t>(CauseFolderInTheWay)
                                                          : static_cast<int16_t>(CauseNone), false);
    return file;
}

TextFile* BeginTextReplacement(const char* path)
{
    int16_t file = BeginBinaryReplacement(path, ReplaceLinkTarget);
    if (file == NoFile)
        return 0;   // the DOS compiler takes no nullptr in a return
    TextFile* text = WrapWritingFile(file);
    if (text == 0)
        PutReplacementInPlace(false);
    return text;
}

// The replacement's own names were found when it began; path names its failure.
bool EndBinaryReplacement(int16_t file, bool written, const char* path)
{
    bool committed = written && CommitFile(file);
    bool closed = CloseBinary(file);
    if (!(committed && closed))
        NoteFailureOf(path, CauseNone, true);
    return PutReplacementInPlace(committed && closed);
}

bool EndTextReplacement(TextFile* file, bool written, const char* path)
{
    bool flushed = written && CommitText(file);
    bool closed = CloseText(file);
    if (!(flushed && closed))
        NoteFailureOf(path, CauseNone, false);
    return PutReplacementInPlace(flushed && closed);
}

int16_t OpenWaitingReplacement(const char* path)
{
    if (!NameReplacement(path, true, &names) || NativeExists(names.target) || !NativeExists(names.whole))
        return NoFile;
    return OpenNativeRead(names.whole);
}

bool FinishReplacement(const char* path)
{
    return NameReplacement(path, true, &names) && !NativeExists(names.target) &&
           RenameNative(names.whole, names.target);
}
