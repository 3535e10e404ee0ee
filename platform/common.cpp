// The platform operations that both implementations build the same way, on top of their
// own file operations and the C library: the byte stream, the replacement of a file whole
// (over each platform's primitives) and the forming of paths.
#include "platform/internal.h"
#include "platform/platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

ByteStream* openStreams = 0;   // the streams open, the last opened first

// Gives back the stream's allocated block, if it had one; its own least block stays.
void ReleaseBlock(ByteStream* stream)
{
    if (stream->buffer != stream->least)
        FreeMemory(stream->buffer);
    stream->buffer = stream->least;
}

}  // namespace

bool OpenByteStream(ByteStream* stream, const char* path)
{
    stream->file = OpenBinaryRead(path);
    if (stream->file == NoFile)
        return false;
    // The largest block memory allows, in steps of a sixteenth, then the stream's own.
    int32_t step = StreamBufferSize / 16 > StreamLeastBlock ? StreamBufferSize / 16 : StreamLeastBlock;
    stream->buffer = 0;
    for (int32_t size = StreamBufferSize; size > StreamLeastBlock && stream->buffer == 0; size -= step) {
        stream->buffer = static_cast<uint8_t*>(AllocMemory(StreamPushBackRoom + size + 8));
        stream->blockSize = size;
    }
    if (stream->buffer == 0) {
        stream->buffer = stream->least;
        stream->blockSize = StreamLeastBlock;
    }
    stream->next = stream->buffer + StreamPushBackRoom;   // the room for push-backs comes first
    stream->end = stream->next;
    stream->blockStart = 0;
    stream->failed = false;
    stream->ended = false;
    stream->encoding = StreamBytes;
    stream->probed = false;
    stream->nextOpen = openStreams;
    openStreams = stream;
    return true;
}

namespace {

// The encoding the file's first two bytes tell.
int16_t EncodingOf(const uint8_t* head)
{
    if (head[0] == 0xFF && head[1] == 0xFE)
        return StreamUtf16Little;
    if (head[0] == 0xFE && head[1] == 0xFF)
        return StreamUtf16Big;
    return StreamBytes;
}

// The byte that stands for a UTF-16 character.
inline uint8_t ByteOfCharacter(uint16_t unit)
{
    if (unit < 0x80)
        return static_cast<uint8_t>(unit);
    return (unit == 0xA0 || unit == 0x202F || unit == 0x2009) ? 0xA0 : 0x7F;
}

// Turns the count bytes of UTF-16 at the block into a byte each, in place; gives how
// many there are (a last odd byte, half a character, is dropped).
int32_t DecodeBlock(uint8_t* block, int32_t count, bool big)
{
    int32_t characters = count / 2;
    for (int32_t i = 0; i < characters; i++) {
        uint8_t first = block[2 * i];
        uint8_t second = block[2 * i + 1];
        block[i] = ByteOfCharacter(static_cast<uint16_t>(big ? (first << 8) | second : (second << 8) | first));
    }
    return characters;
}

}  // namespace

bool SeekByteStream(ByteStream* stream, uint32_t offset)
{
    stream->next = stream->buffer + StreamPushBackRoom;
    stream->end = stream->next;
    stream->ended = false;
    if (offset > 0 && !stream->probed) {
        // The byte-order mark stands at the file's start, ahead of the offset.
        uint8_t head[2];
        stream->probed = true;
        if (!SeekBinary(stream->file, 0))
            return false;
        int32_t got = ReadBinary(stream->file, head, 2);
        if (got < 0)
            return false;
        if (got == 2)
            stream->encoding = EncodingOf(head);
    }
    if (stream->encoding != StreamBytes)
        offset &= ~1UL;   // a character's first byte
    stream->blockStart = offset;
    return SeekBinary(stream->file, offset);
}

int16_t FillByteStream(ByteStream* stream)
{
    stream->blockStart = StreamOffsetOf(stream, stream->end);
    stream->next = stream->buffer + StreamPushBackRoom;
    stream->end = stream->next;
    if (stream->failed || stream->ended)
        return EndOfStream;   // a short read met the end: no read for it again
    int32_t got = ReadBinary(stream->file, stream->buffer + StreamPushBackRoom, static_cast<uint32_t>(stream->blockSize));
    if (got < 0 || (got > 0 && static_cast<uint32_t>(got - 1) > LastFileOffset - stream->blockStart))
        stream->failed = true;   // an error, or bytes beyond the last offset a stream reads
    if (stream->failed)
        got = -1;
    if (got < stream->blockSize)
        stream->ended = true;
    if (got <= 0)
        return EndOfStream;
    bool atStart = stream->blockStart == 0 && !stream->probed;
    if (atStart) {
        stream->probed = true;
        stream->encoding = got >= 2 ? EncodingOf(stream->next) : static_cast<int16_t>(StreamBytes);
    }
    if (stream->encoding != StreamBytes) {
        got = DecodeBlock(stream->next, got, stream->encoding == StreamUtf16Big);
        if (atStart) {
            stream->next++;   // the byte-order mark is no character of the text
            got--;
        }
        if (got <= 0) {
            // No whole character: the mark alone, or half a character at the file's end.
            stream->end = stream->next;
            return FillByteStream(stream);
        }
    }
    stream->end = stream->next + got;
    return *stream->next++;
}

void PushBackStreamByte(ByteStream* stream, int16_t byte)
{
    if (byte == EndOfStream || stream->next <= stream->buffer)
        return;
    *--stream->next = static_cast<uint8_t>(byte);
}

bool CloseByteStream(ByteStream* stream)
{
    bool closed = CloseBinary(stream->file);
    stream->file = NoFile;
    ReleaseBlock(stream);
    ByteStream** link = &openStreams;
    while (*link != 0 && *link != stream)
        link = &(*link)->nextOpen;
    if (*link != 0)
        *link = stream->nextOpen;
    return closed && !stream->failed;
}

void ReleaseOpenByteStreams()
{
    for (ByteStream* stream = openStreams; stream != 0; stream = stream->nextOpen)
        ReleaseBlock(stream);
    openStreams = 0;
}

// ---- Files replaced whole: the one protocol, over each platform's primitives ----

namespace {

// The files of the replacement in progress, named once when it begins, so that each of
// its steps works on the very files the first one found.
ReplacementNames names;

// Why the replacement in progress failed, and what its steps were told meanwhile.
FileFailure failure;
bool diskFull = false;
uint32_t neededBytes = 0;

// The replacement of path failed: a full disk that one of its steps was told of is its
// cause, the new file beside path the file at fault.
void NoteFailureOf(const char* path, int16_t cause)
{
    if (cause == CauseNone && diskFull)
        cause = CauseDiskFull;
    if (cause == CauseNone || !FormPathWithExtension(path, ".$$T", failure.name))
        return;
    failure.cause = cause;
    failure.needed = cause == CauseDiskFull ? neededBytes : 0;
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
                                                          : static_cast<int16_t>(CauseNone));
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
        NoteFailureOf(path, CauseNone);
    return PutReplacementInPlace(committed && closed);
}

bool EndTextReplacement(TextFile* file, bool written, const char* path)
{
    bool flushed = written && CommitText(file);
    bool closed = CloseText(file);
    if (!(flushed && closed))
        NoteFailureOf(path, CauseNone);
    return PutReplacementInPlace(flushed && closed);
}

void FormReplacementName(const char* path, char* name)
{
    if (!FormPathWithExtension(path, ".$$$", name))
        name[0] = '\0';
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

bool FormPathWithExtension(const char* path, const char* extension, char* out)
{
    // The extension is what follows the last point of the last path component.
    size_t length = strlen(path);
    size_t stem = length;
    for (size_t i = length; i > 0; i--) {
        char c = path[i - 1];
        if (c == '\\' || c == '/' || c == ':')
            break;
        if (c == '.') {
            stem = i - 1;
            break;
        }
    }
    if (stem + strlen(extension) + 1 > static_cast<size_t>(MaxPathLength))
        return false;
    memcpy(out, path, stem);
    strcpy(out + stem, extension);
    return true;
}

void SplitPath(const char* path, char* drive, char* directory, char* name, char* extension)
{
    drive[0] = directory[0] = name[0] = extension[0] = '\0';
    char letter = static_cast<char>(path[0] | 0x20);
    if (letter >= 'a' && letter <= 'z' && path[1] == ':') {
        drive[0] = path[0];
        drive[1] = ':';
        drive[2] = '\0';
        path += 2;
    }
    const char* base = path;
    for (const char* p = path; *p != '\0'; p++)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    memcpy(directory, path, static_cast<size_t>(base - path));
    directory[base - path] = '\0';
    const char* dot = strrchr(base, '.');
    if (dot == 0 || dot == base)
        dot = base + strlen(base);
    memcpy(name, base, static_cast<size_t>(dot - base));
    name[dot - base] = '\0';
    strcpy(extension, dot);
}

bool JoinPath(char* path, const char* drive, const char* directory, const char* name, const char* extension)
{
    size_t length = strlen(drive) + strlen(directory) + strlen(name) + strlen(extension);
    if (length >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(path, drive);
    strcat(path, directory);
    strcat(path, name);
    strcat(path, extension);
    return true;
}

void EditAnswerLine(char* line, int16_t* length, int16_t key, bool removeLast)
{
    if (removeLast) {
        if (*length > 0) {
            (*length)--;
            WriteConsole("\b \b");
        }
        return;
    }
    if (key < 0x20 || key > 0xFF || *length >= ConsoleLineLimit)
        return;
    char echo[2];
    echo[0] = static_cast<char>(key);
    echo[1] = '\0';
    line[(*length)++] = echo[0];
    WriteConsole(echo);
}
