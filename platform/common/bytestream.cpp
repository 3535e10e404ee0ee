// The byte stream every system reads the rate file through, over its binary file calls:
// blocks as large as memory allows, push-back room ahead of them, the byte-order mark of
// a UTF-16 file read past and its characters delivered a byte each.
#include "platform/common/system.h"
#include "platform/platform.h"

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
