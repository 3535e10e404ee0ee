// DOS text files on every system, over its binary file calls and buffered here:
// carriage returns dropped and a Ctrl-Z ending the input on reading (the bytes from it
// on given whole by ReadTextRest), each line feed written as CR LF.
#include "platform/common/system.h"
#include "platform/platform.h"

#include <stdlib.h>
#include <string.h>

const uint16_t TextBufferSize = 512;

struct TextFile {
    int16_t handle;
    bool writing;
    bool ended;       // reading: a Ctrl-Z or the end of the file was met
    bool atCtrlZ;     // reading: it was a Ctrl-Z, not yet given to ReadTextRest
    bool inRest;      // reading: ReadTextRest gave the Ctrl-Z, the bytes after it follow
    bool failed;      // a read or write reported an error
    uint16_t next;    // reading: the next byte of the buffer; writing: the bytes held
    uint16_t end;     // reading: the bytes in the buffer
    char buffer[TextBufferSize];
};

namespace {

TextFile* WrapHandle(int16_t handle, bool writing)
{
    if (handle == NoFile)
        return 0;
    // The C library's own heap, as a C stream's buffer would come from: the faults a test
    // aims at the program's allocations (AllocMemory) are not aimed at it.
    TextFile* file = static_cast<TextFile*>(malloc(sizeof(TextFile)));
    if (file == 0) {
        CloseBinary(handle);
        return 0;   // the DOS compiler takes no nullptr in a return
    }
    file->handle = handle;
    file->writing = writing;
    file->ended = false;
    file->atCtrlZ = false;
    file->inRest = false;
    file->failed = false;
    file->next = 0;
    file->end = 0;
    return file;
}

bool FlushText(TextFile* file)
{
    if (file->next != 0 && !file->failed && WriteBinary(file->handle, file->buffer, file->next) != file->next)
        file->failed = true;
    file->next = 0;
    return !file->failed;
}

bool PutTextChar(TextFile* file, char c)
{
    if (file->next == TextBufferSize && !FlushText(file))
        return false;
    file->buffer[file->next++] = c;
    return true;
}

}  // namespace

TextFile* OpenTextRead(const char* path)
{
    return WrapHandle(OpenBinaryRead(path), false);
}

TextFile* CreateTextWrite(const char* path)
{
    return WrapHandle(CreateBinaryWrite(path), true);
}

int16_t ReadTextLine(TextFile* file, char* line)
{
    int16_t length = 0;
    bool lineEnded = false;
    while (!lineEnded && !file->ended && !file->failed && length < TextLineLimit) {
        if (file->next == file->end) {
            int32_t got = ReadBinary(file->handle, file->buffer, TextBufferSize);
            if (got < 0)
                file->failed = true;
            if (got <= 0) {
                file->ended = true;
                break;
            }
            file->next = 0;
            file->end = static_cast<uint16_t>(got);
        }
        // The buffered bytes up to the line's end, a Ctrl-Z or as many as the line has room
        // for, walked directly; the line may have room left after them when they held CRs.
        // A byte above the Ctrl-Z, as most are, costs one test.
        const char* from = file->buffer + file->next;
        uint16_t held = static_cast<uint16_t>(file->end - file->next);
        uint16_t room = static_cast<uint16_t>(TextLineLimit - length);
        const char* stop = from + (held < room ? held : room);
        char* to = line + length;
        while (from != stop) {
            char c = *from++;
            if (static_cast<uint8_t>(c) > 0x1A) {
                *to++ = c;
                continue;
            }
            if (c == 0x1A) {
                file->ended = true;
                file->atCtrlZ = true;
                break;
            }
            if (c == '\r')
                continue;
            *to++ = c;
            if (c == '\n') {
                lineEnded = true;
                break;
            }
        }
        file->next = static_cast<uint16_t>(from - file->buffer);
        length = static_cast<int16_t>(to - line);
    }
    line[length] = '\0';
    return !file->failed && length > 0 ? length : -1;
}

int32_t ReadTextRest(TextFile* file, void* buffer, uint16_t room)
{
    if (file->failed)
        return -1;
    if (room == 0 || !(file->atCtrlZ || file->inRest))
        return 0;
    uint8_t* to = static_cast<uint8_t*>(buffer);
    if (file->atCtrlZ) {
        *to++ = 0x1A;
        room--;
        file->atCtrlZ = false;
        file->inRest = true;
    }
    uint16_t held = static_cast<uint16_t>(file->end - file->next);
    if (held > room)
        held = room;
    memcpy(to, file->buffer + file->next, held);
    file->next = static_cast<uint16_t>(file->next + held);
    int32_t got = 0;
    if (held < room) {
        got = ReadBinary(file->handle, to + held, room - held);
        if (got < 0) {
            file->failed = true;
            return -1;
        }
    }
    return static_cast<int32_t>(to + held - static_cast<uint8_t*>(buffer)) + got;
}

bool WriteText(TextFile* file, const char* text)
{
    for (; *text != '\0'; text++)
        if ((*text == '\n' && !PutTextChar(file, '\r')) || !PutTextChar(file, *text))
            return false;
    return true;
}

bool WriteRawBytes(TextFile* file, const void* bytes, uint16_t count)
{
    const char* from = static_cast<const char*>(bytes);
    for (uint16_t i = 0; i < count; i++)
        if (!PutTextChar(file, from[i]))
            return false;
    return true;
}

TextFile* WrapWritingFile(int16_t file)
{
    return WrapHandle(file, true);
}

bool CommitText(TextFile* file)
{
    return FlushText(file) && CommitFile(file->handle);
}

bool CloseText(TextFile* file)
{
    bool written = !file->writing || FlushText(file);
    bool closed = CloseBinary(file->handle);
    bool failed = file->failed;
    free(file);
    return written && closed && !failed;
}
