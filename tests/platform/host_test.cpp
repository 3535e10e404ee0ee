/*
 * Checks the platform layer against real files and a scripted console: DOS paths and names, binary
 * and text files, buffered byte streams, replacement of a file, and path splitting. Tests on the
 * HostFiles fixture work in a scratch folder that stands for drive C:, which the layer finds
 * through a run variable. The Sim functions arm faults, count live allocations and supply keys,
 * and that state outlasts a single call, so it is cleared before and after each fixture test.
 * Where a run is to stop or to read real standard input, the code goes into a child run whose
 * status and output are compared.
 */
#include "core/format.h"
#include "platform/sim/sim.h"
#include "platform/platform.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <csetjmp>

#include <cstdlib>
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A scratch drive C: for in-process use; restores the variables on the way out.
class HostFiles : public ::testing::Test {
protected:
    // The variables are set before a test opens anything, since a DOS path means nothing until its
    // drive has a folder. Faults are cleared here as well as in TearDown, so that a countdown
    // armed outside this fixture cannot fail a call made here.
    void SetUp() override
    {
        SetRunVariable("KAMBIO_DRIVE_C", scratch.driveC);
        SetRunVariable("KAMBIO_DRIVE_D", "");   // empty: no drive D:
        SimClearFaults();
    }
    void TearDown() override
    {
        SetRunVariable("KAMBIO_DRIVE_C", "");
        SetRunVariable("KAMBIO_DRIVE_D", "");
        SimClearFaults();
    }
    // Gives the whole content of a file as the stream delivers it, or the text <missing> when the
    // stream does not open. The result of closing is not looked at, so a read error shows here
    // only as a shorter text; tests that care about it call CloseByteStream themselves.
    std::string ReadAll(const char* dosPath)
    {
        ByteStream stream;
        std::string bytes;
        if (!OpenByteStream(&stream, dosPath))
            return "<missing>";
        // The byte is held in an int16_t so that EndOfStream stays apart from the byte 0xFF;
        // narrowed to char before the comparison, the two could be mixed up.
        for (int16_t c; (c = ReadStreamByte(&stream)) != EndOfStream;)
            bytes += static_cast<char>(c);
        CloseByteStream(&stream);
        return bytes;
    }
    Scratch scratch;
};

// Linux's names: two files whose names differ in case only, a host path beginning with '/'.
// (Windows finds a name in any case itself; its own paths are tested below.)
#ifndef _WIN32
TEST_F(HostFiles, DosPathsNameFilesBelowTheDriveFolderCaseInsensitively)
{
    scratch.Write(scratch.CPath("SYS/CALC.ENV"), std::string("upper"));
    scratch.Write(scratch.CPath("Mixed/calc.env"), std::string("exact"));
    scratch.Write(scratch.CPath("Mixed/CALC.ENV"), std::string("other"));
    // Neither spelling in Order equals the name asked for below, so the choice falls to byte
    // order: 'A' (0x41) sorts before 'a' (0x61) and CALC.ENV wins, though it is written second.
    scratch.Write(scratch.CPath("Order/Calc.Env"), std::string("lower in byte order"));
    scratch.Write(scratch.CPath("Order/CALC.ENV"), std::string("first in byte order"));
    scratch.Write(scratch.CPath("MYPATHMYFILE.EXT"), std::string("root file"));
    EXPECT_EQ(ReadAll("c:\\sys\\calc.env"), "upper");
    EXPECT_EQ(ReadAll("C:/Sys/Calc.Env"), "upper");
    // Two files match when case is ignored, and the one spelled exactly as asked for is taken.
    // Byte order alone would have picked CALC.ENV and given "other".
    EXPECT_EQ(ReadAll("c:\\mixed\\calc.env"), "exact");
    EXPECT_EQ(ReadAll("c:\\order\\calc.env"), "first in byte order");
    // Without a backslash after the colon the name is still looked up from the drive's folder, and
    // the next check shows that a path without a drive letter belongs to C:.
    EXPECT_EQ(ReadAll("c:mypathmyfile.ext"), "root file");
    EXPECT_EQ(ReadAll("\\sys\\calc.env"), "upper");
    EXPECT_EQ(ReadAll((scratch.driveC + "/SYS/CALC.ENV").c_str()), "upper");
    EXPECT_EQ(ReadAll((scratch.driveC + "/sys/calc.env").c_str()), "<missing>") << "a host path is used as it stands";
    EXPECT_EQ(ReadAll("d:\\rates.htm"), "<missing>") << "a drive without a folder is unavailable";
    scratch.Write(scratch.root + "/d/RATES.HTM", std::string("on d"));
    // Setting the variable in the middle of the test is enough: the same drive that was
    // unavailable two steps earlier now opens, so an earlier failure must not be remembered.
    SetRunVariable("KAMBIO_DRIVE_D", scratch.root + "/d");
    EXPECT_EQ(ReadAll("D:\\rates.htm"), "on d");
}
#endif

// Windows's forms of the rules: a drive given with its backslash (E:\\), a path of the
// PC's own as a \\?\ path, names in any case, and the read-only attribute.
#ifdef _WIN32
TEST_F(HostFiles, OnWindowsADriveFolderMayEndInABackslashAndOwnPathsAreWrittenWithTheirPrefix)
{
    scratch.Write(scratch.CPath("SYS/CALC.ENV"), std::string("upper"));
    EXPECT_EQ(ReadAll("c:\\sys\\calc.env"), "upper") << "a name in any case";
    std::string drive = scratch.driveC;
    // The folder is rewritten with backslashes throughout, so that with one more at its end it has
    // the form of a Windows drive root. Joining a DOS path to it must cope with the doubled
    // separator.
    for (char& c : drive)
        if (c == '/')
            c = '\\';
    SetRunVariable("KAMBIO_DRIVE_C", drive + "\\");
    EXPECT_EQ(ReadAll("c:\\sys\\calc.env"), "upper") << "the drive as E:\\ is written";
    EXPECT_EQ(ReadAll(scratch.Own(scratch.driveC + "/SYS/CALC.ENV").c_str()), "upper");
    EXPECT_EQ(ReadAll((scratch.driveC + "/SYS/CALC.ENV").c_str()), "<missing>")
        << "a path with a drive letter is the palmtop's drive, never the PC's";
    SetRunVariable("KAMBIO_DRIVE_C", "");
    EXPECT_EQ(ReadAll("d:\\rates.htm"), "<missing>") << "a drive without a folder is unavailable";
}

TEST_F(HostFiles, OnWindowsADeviceNameNamesAFileInItsFolder)
{
    // Bare names and names with an extension, in both cases, because Windows takes a name such as
    // nul.htm for the device too. Each is tried first without a file, then with one, so that both
    // answers are seen to come from the folder.
    const char* const devices[] = {"NUL", "nul.htm", "CON", "PRN", "AUX", "COM1", "LPT1", "lpt9.txt"};
    for (const char* name : devices) {
        const std::string dos = std::string("c:\\rates\\") + name;
        EXPECT_EQ(ReadAll(dos.c_str()), "<missing>") << name << ": no such file, and never the device";
        scratch.Write(scratch.CPath(std::string("RATES/") + name), std::string("a file named ") + name);
        EXPECT_EQ(ReadAll(dos.c_str()), std::string("a file named ") + name);
    }
    scratch.Write(scratch.CPath("SYS/CALC.ENV"), std::string("upper"));
    EXPECT_EQ(ReadAll("c:\\rates\\..\\sys\\.\\calc.env"), "upper") << "'.' and '..' worked out";
    EXPECT_EQ(ReadAll("c:\\sys\\calc.env."), "upper") << "a point that ends a name is dropped, as DOS drops it";
    // Removed by their own paths: a plain path would name the device, and the scratch
    // folder's removal would wait on it.
    for (const char* name : devices)
        EXPECT_TRUE(RemoveFile(scratch.Own(scratch.CPath(std::string("RATES/") + name)).c_str())) << name;
}

TEST(WindowsRun, ARateFileNamedLikeADeviceIsReadOrMissingNeverTheDevice)
{
    Scratch scratch;
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), ReadFile(std::string(KAMBIO_SOURCE_DIR) + "/examples/palmtop/c/_DAT/CALC.ENV"));
    std::string config = ReadFile(std::string(KAMBIO_SOURCE_DIR) + "/examples/palmtop/kambio.cfg");
    // The 23 characters replaced are the whole entry: 5 for "file=", 3 for the drive and its
    // backslash, 6 for the folder and its backslash, 9 for rates.htm. If the example's entry
    // changes, find gives npos and replace throws, so the test cannot go on with an unchanged
    // configuration.
    config.replace(config.find("file=c:\\rates\\rates.htm"), 23, "file=c:\\rates\\NUL");
    scratch.Write(scratch.ConfigPath(), config);
    RunResult missing = scratch.Run();
    EXPECT_EQ(missing.status, 4);
    EXPECT_EQ(missing.err, "Unable to open file c:\\rates\\NUL\nPress any key to exit...");
    scratch.Write(scratch.CPath("RATES/NUL"), ReadFile(std::string(KAMBIO_SOURCE_DIR) + "/examples/palmtop/c/RATES/RATES.HTM"));
    RunResult run = scratch.Run();
    EXPECT_EQ(run.status, 0) << run.err;
    // (The demo's Calc table is of the 1990s: its large changes are named, nothing else.)
    EXPECT_EQ(run.err.find("not found"), std::string::npos) << "every rate found in the file named NUL:\n" << run.err;
    EXPECT_EQ(run.err.find("Unable"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 rates change by more than a factor of two"), std::string::npos) << run.err;
    EXPECT_TRUE(RemoveFile(scratch.Own(scratch.CPath("RATES/NUL")).c_str()));   // as above
}

TEST_F(HostFiles, OnWindowsAReadOnlyFileIsNeverReplaced)
{
    const std::string env = scratch.CPath("_dat/calc.env");
    scratch.Write(env, std::string("old"));
    std::filesystem::permissions(env, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);   // the read-only attribute
    int16_t file = BeginBinaryReplacement("c:\\_dat\\calc.env", ReplaceLinkTarget);
    // The refusal may come from any of the three steps, so they are chained: a file that was not
    // begun is neither written nor ended, and one refusal is enough to leave replaced false.
    bool replaced = file != NoFile && WriteBinary(file, "new", 3) == 3 && EndBinaryReplacement(file, true, "c:\\_dat\\calc.env");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(scratch.Read(env), "old");
    // With the attribute gone the same steps must succeed, which shows that the attribute, and not
    // something else about the path, caused the refusal.
    std::filesystem::permissions(env, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    file = BeginBinaryReplacement("c:\\_dat\\calc.env", ReplaceLinkTarget);
    ASSERT_NE(file, NoFile);
    WriteBinary(file, "new", 3);
    EXPECT_TRUE(EndBinaryReplacement(file, true, "c:\\_dat\\calc.env"));
    EXPECT_EQ(scratch.Read(env), "new");
    // The replacement works through files beside the target under these two names. Neither may
    // stay behind, whether the replacement was refused or completed.
    for (const char* leftover : {"_dat/calc.$$T", "_dat/calc.$$$"})
        EXPECT_FALSE(scratch.Exists(scratch.CPath(leftover))) << leftover;
}
#endif

TEST_F(HostFiles, CreatesAndRemovesFilesByTheirDosNames)
{
    scratch.Write(scratch.CPath("_dat/calc.env"), std::string("x"));
    int16_t file = CreateBinaryWrite("c:\\_DAT\\New.Bak");
    ASSERT_NE(file, NoFile);
    EXPECT_EQ(WriteBinary(file, "ab", 2), 2);
    EXPECT_TRUE(CloseBinary(file));
    // The existing folder _dat is found although it was asked for as _DAT, while the new file
    // keeps the spelling it was created with. On a file system that tells case apart, a second
    // folder or a folded file name would make this read fail.
    EXPECT_EQ(scratch.Read(scratch.CPath("_dat/New.Bak")), "ab");
    EXPECT_TRUE(FileExists("c:\\_dat\\new.bak"));
    EXPECT_TRUE(RemoveFile("c:\\_dat\\new.bak"));
    EXPECT_FALSE(FileExists("c:\\_dat\\new.bak"));
}

// Replaces c:\_dat\calc.env with text; true when the replacement took its place.
bool Replace(const std::string& text, bool written = true)
{
    // The written flag is handed on to EndBinaryReplacement, where false stands for contents that
    // did not get written whole: the new file is then given up and the old one stays. The length
    // passes through uint16_t, so text has to be shorter than 65536 bytes.
    int16_t file = BeginBinaryReplacement("c:\\_dat\\calc.env", ReplaceLinkTarget);
    if (file == NoFile)
        return false;
    WriteBinary(file, text.data(), static_cast<uint16_t>(text.size()));
    return EndBinaryReplacement(file, written, "c:\\_dat\\calc.env");
}

// Linux's permission bits and symbolic links.
#ifndef _WIN32
TEST_F(HostFiles, AReplacementTakesThePlaceOfTheFileOnlyWhenWholeAndKeepsWhatTheUserSet)
{
    const std::string env = scratch.CPath("_dat/calc.env");
    scratch.Write(env, std::string("old"));
    // A new file under the common umask 022 would get 0644, so finding 0640 afterwards shows that
    // the bits were carried over from the old file and did not come about by chance.
    chmod(env.c_str(), 0640);
    EXPECT_FALSE(Replace("not written", false));
    EXPECT_EQ(scratch.Read(env), "old");
    EXPECT_TRUE(Replace("new"));
    EXPECT_EQ(scratch.Read(env), "new");
    struct stat status;
    ASSERT_EQ(stat(env.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u) << "the permission bits stay";
    for (const char* leftover : {"_dat/calc.$$T", "_dat/calc.$$$"})
        EXPECT_FALSE(scratch.Exists(scratch.CPath(leftover))) << leftover;

    // Linux asks for write permission on the folder, not on the file, when a rename replaces it.
    // The refusal therefore has to come from a look at the file's own bits.
    chmod(env.c_str(), 0444);
    EXPECT_FALSE(Replace("refused")) << "a read-only file is not replaced";
    EXPECT_EQ(scratch.Read(env), "new");
    chmod(env.c_str(), 0644);

    // A symbolic link stays a link, and its target gets the new contents.
    scratch.Write(scratch.root + "/store/real.env", std::string("linked"));
    unlink(env.c_str());
    // A relative target counts from the link's folder: from _dat two steps up lead past the drive
    // folder to scratch.root, where store lies. Resolved from the working folder instead, the link
    // would lead elsewhere.
    ASSERT_EQ(symlink("../../store/real.env", env.c_str()), 0);
    EXPECT_TRUE(Replace("through the link"));
    EXPECT_TRUE(std::filesystem::is_symlink(env));
    EXPECT_EQ(scratch.Read(scratch.root + "/store/real.env"), "through the link");
}
#endif

TEST_F(HostFiles, AReplacementCutShortBetweenItsDosStepsIsFinishedLater)
{
    scratch.Write(scratch.CPath("_dat/calc.env"), std::string("old"));
    RunResult r = scratch.RunChild([] {
        // In this mode the old file is deleted and the new one renamed in two separate steps,
        // which leaves a moment in which the name does not exist. The child run is needed because
        // the stop armed below ends the process.
        SimReplaceAsDos(true);
        int16_t file = BeginBinaryReplacement("c:\\_dat\\calc.env", ReplaceLinkTarget);
        WriteBinary(file, "new", 3);
        // Stopped after the deletion of the old file, before the whole file's rename.
        SimStopAt(FaultRename, "calc.$$$", 1);
        EndBinaryReplacement(file, true, "c:\\_dat\\calc.env");
        // Reached only if the stop did not happen; the check for empty output below would then
        // fail along with the one for the status.
        printf("not stopped\n");
    });
    EXPECT_EQ(r.status, SimStoppedStatus);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(FileExists("c:\\_dat\\calc.env")) << "deleted, the rename never came";
    // The new contents are complete under the waiting name, so a later run can read them before it
    // decides to finish. FinishReplacement then makes up the missing rename, and after that
    // nothing is waiting any more.
    int16_t waiting = OpenWaitingReplacement("c:\\_dat\\calc.env");
    ASSERT_NE(waiting, NoFile);
    // The buffer is larger than the three bytes written, so extra bytes in the waiting file would
    // show up in the count.
    char bytes[8] = {};
    EXPECT_EQ(ReadBinary(waiting, bytes, sizeof bytes), 3);
    EXPECT_TRUE(CloseBinary(waiting));
    EXPECT_TRUE(FinishReplacement("c:\\_dat\\calc.env"));
    EXPECT_EQ(scratch.Read(scratch.CPath("_dat/calc.env")), "new");
    EXPECT_EQ(OpenWaitingReplacement("c:\\_dat\\calc.env"), NoFile) << "nothing waits beside a file that is there";
}

TEST_F(HostFiles, TextFilesKeepDosTextModeBothWays)
{
    std::string longLine(300, 'x');
    // The byte 0x1A ends a DOS text file, so "after" must not be read. The literal is split
    // because the a and f of "after" are hexadecimal digits and would otherwise be taken into the
    // escape.
    scratch.Write(scratch.CPath("t.cfg"), "a\r\nb\n" + longLine + "\nc\x1a" "after");
    TextFile* in = OpenTextRead("c:\\T.CFG");
    ASSERT_NE(in, nullptr);
    char line[TextLineLimit + 1];
    std::vector<std::string> lines;
    while (ReadTextLine(in, line) >= 0)
        lines.push_back(line);
    EXPECT_TRUE(CloseText(in));
    // A line is handed out in pieces of at most 255 characters, and a newline comes only with the
    // last piece: 300 characters give 255 without one and 45 with one. The carriage return of the
    // first line is gone, and the last line has no newline because the file gave none.
    EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "b\n", std::string(255, 'x'), std::string(45, 'x') + "\n", "c"}));

    TextFile* out = CreateTextWrite("c:\\out.txt");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(WriteText(out, "one\ntwo"));
    EXPECT_TRUE(WriteTextFormat(out, "%s=%d,%f\n", "USD", 1, 1.0));
    EXPECT_TRUE(CloseText(out));
    // Each newline is written as CR LF, but no call adds a newline of its own, so the formatted
    // text goes on directly after "two".
    EXPECT_EQ(scratch.Read(scratch.CPath("out.txt")), "one\r\ntwoUSD=1,1.000000\r\n");
}

TEST_F(HostFiles, ByteStreamReadsAcrossBlocksPushesBackAndSeeksPastTheEnd)
{
    std::string bytes;
    // Since 31 is odd, a byte value comes back only after 256 steps, so a byte skipped or read
    // twice shifts the rest visibly. The 17 bytes beyond three full buffers make the last block a
    // short one.
    for (int i = 0; i < StreamBufferSize * 3 + 17; i++)
        bytes += static_cast<char>(i * 31 + 7);
    scratch.Write(scratch.CPath("rates.bin"), bytes);
    EXPECT_EQ(ReadAll("c:rates.bin"), bytes);

    ByteStream stream;
    ASSERT_TRUE(OpenByteStream(&stream, "c:rates.bin"));
    // Blocks begin where the stream was set, not at multiples of the buffer size: starting at 5,
    // the first block ends with byte StreamBufferSize + 4, and the next two reads give bytes + 5
    // and + 6.
    SeekByteStream(&stream, 5);
    int16_t last = EndOfStream;
    for (int i = 5; i < StreamBufferSize + 5; i++)
        last = ReadStreamByte(&stream);   // the whole first block
    EXPECT_EQ(last, static_cast<unsigned char>(bytes[StreamBufferSize + 4]));
    int16_t first = ReadStreamByte(&stream);   // from the next block
    int16_t second = ReadStreamByte(&stream);
    // Pushed back in the reverse order of reading, because the byte pushed back last is read
    // first. The third belongs to the block before, which the buffer must still be able to give;
    // afterwards reading goes on at byte StreamBufferSize + 7.
    PushBackStreamByte(&stream, second);
    PushBackStreamByte(&stream, first);
    PushBackStreamByte(&stream, last);   // back across the blocks' border
    EXPECT_EQ(ReadStreamByte(&stream), last);
    EXPECT_EQ(ReadStreamByte(&stream), first);
    EXPECT_EQ(ReadStreamByte(&stream), second);
    EXPECT_EQ(ReadStreamByte(&stream), static_cast<unsigned char>(bytes[StreamBufferSize + 7]));
    // A position beyond the end is no error: the next read gives EndOfStream, and closing still
    // reports success.
    SeekByteStream(&stream, static_cast<int32_t>(bytes.size()) + 10);
    EXPECT_EQ(ReadStreamByte(&stream), EndOfStream);
    EXPECT_TRUE(CloseByteStream(&stream));

    ASSERT_TRUE(OpenByteStream(&stream, "c:rates.bin"));
    // Armed after the open, so the countdown covers the stream's own block reads: the first fills
    // one buffer and the second fails. From the bytes alone this looks like a short file, and the
    // result of closing is what tells the two apart.
    SimFailNth(FaultRead, 2, false);
    int count = 0;
    while (ReadStreamByte(&stream) != EndOfStream)
        count++;
    EXPECT_EQ(count, StreamBufferSize) << "a failed read ends the stream";
    EXPECT_FALSE(CloseByteStream(&stream)) << "and is reported when it is closed";
}

TEST_F(HostFiles, ByteStreamReadsInSmallerBlocksWhenMemoryLacksAndNotAgainAfterTheEnd)
{
    std::string bytes;
    for (int i = 0; i < StreamLeastBlock * 5 + 3; i++)
        bytes += static_cast<char>(i * 7 + 1);
    scratch.Write(scratch.CPath("rates.bin"), bytes);
    for (bool lacking : {false, true}) {
        ByteStream stream;
        SimClearFaults();
        if (lacking)
            SimFailNth(FaultAlloc, 1, true);   // no block can be allocated: the stream's own
        ASSERT_TRUE(OpenByteStream(&stream, "c:rates.bin"));
        // The allocation fault has done its work once the stream is open. It is cleared before the
        // read fault is aimed, so that the block size is the only difference between the two
        // rounds.
        SimClearFaults();
        // A read past the file's end would fail: the stream never makes one after the short
        // block that met the end.
        SimAimFault(FaultRead, "rates.bin", 1, true, static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(stream.blockSize, lacking ? StreamLeastBlock : StreamBufferSize);
        std::string got;
        for (int16_t c = ReadStreamByte(&stream); c != EndOfStream; c = ReadStreamByte(&stream))
            got += static_cast<char>(c);
        // Asking again at the end must give the same answer without going to the file, where the
        // aimed fault would turn it into a read error and make the close fail.
        EXPECT_EQ(ReadStreamByte(&stream), EndOfStream);
        EXPECT_EQ(got, bytes);
        EXPECT_TRUE(CloseByteStream(&stream)) << "no read after the end";
        SimClearFaults();
        EXPECT_EQ(SimLiveAllocations(), 0);
    }
}

TEST_F(HostFiles, AByteStreamReadsPastTwoGigabytesAndStopsWithAReadErrorBeforeFour)
{
    // A sparse file with bytes just before 2 GiB and just before 4 GiB.
    const std::string path = scratch.CPath("huge.bin");
    scratch.Write(path, std::string());
    // Six bytes from 0x7FFFFFFD put three on each side of 0x80000000, where a signed 32-bit offset
    // would turn negative. The position after them is 0x80000003, as checked below.
    WriteAt(path, 0x7FFFFFFDu, "abcdef");
    // Four bytes from 0xFFFFFFFC end exactly at 4 GiB, one past the highest offset that 32 bits
    // can hold.
    WriteAt(path, 0xFFFFFFFCu, "wxyz");
    ByteStream stream;
    ASSERT_TRUE(OpenByteStream(&stream, "c:huge.bin"));
    ASSERT_TRUE(SeekByteStream(&stream, 0x7FFFFFFDu));
    std::string got;
    for (int i = 0; i < 6; i++)
        got += static_cast<char>(ReadStreamByte(&stream));
    EXPECT_EQ(got, "abcdef");
    EXPECT_EQ(StreamOffsetOf(&stream, stream.next), 0x80000003u);
    EXPECT_TRUE(CloseByteStream(&stream));
    // Bytes at offsets of 4 GiB and more are beyond every offset: reading on is an error.
    ASSERT_TRUE(OpenByteStream(&stream, "c:huge.bin"));
    // Only 16 bytes lie between this position and 4 GiB. None of them is delivered, not even the
    // four written there: the first read already ends the stream with an error.
    ASSERT_TRUE(SeekByteStream(&stream, 0xFFFFFFF0u));
    EXPECT_EQ(ReadStreamByte(&stream), EndOfStream);
    EXPECT_FALSE(CloseByteStream(&stream)) << "and is reported as one";
    std::filesystem::remove(path);
}

TEST_F(HostFiles, AUtf16FileIsReadAsTheCharactersItHolds)
{
    // Characters below 128 as themselves, the blanks of numbers as A0, any other as 7F; a
    // page of two blocks, and offsets in the file's bytes.
    std::u16string text = u"USD 1\u00a0234\u202f5\u2009\u20ac\u00e9x";
    text += std::u16string(static_cast<size_t>(StreamBufferSize), u'.') + u"END";
    // The three kinds of wide blank become A0, while the euro sign and the accented e become 7F.
    // The literals are split after A0 because the digits that follow would be read as part of the
    // escape.
    const std::string wanted = "USD 1\xA0" "234\xA0" "5\xA0\x7F\x7Fx" + std::string(static_cast<size_t>(StreamBufferSize), '.') + "END";
    for (bool big : {false, true}) {
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : text) {
            char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
            // The braces build a string of exactly two characters, so the zero byte in most of
            // these pairs is kept; going through a C string would end at it.
            bytes += big ? std::string{high, low} : std::string{low, high};
        }
        scratch.Write(scratch.CPath("wide.txt"), bytes);
        EXPECT_EQ(ReadAll("c:wide.txt"), wanted) << big;
        ByteStream stream;
        ASSERT_TRUE(OpenByteStream(&stream, "c:wide.txt"));
        // Bytes 0 and 1 are the byte order mark, then come U, S and D with two bytes each, and the
        // blank takes bytes 8 and 9. Offset 9 is thus moved back to 8, and the next character
        // begins at 10.
        ASSERT_TRUE(SeekByteStream(&stream, 9));   // an odd offset: the character it falls in
        EXPECT_EQ(ReadStreamByte(&stream), ' ');   // the character of bytes 8 and 9
        EXPECT_EQ(stream.encoding, big ? StreamUtf16Big : StreamUtf16Little);
        EXPECT_EQ(StreamOffsetOf(&stream, stream.next), 10u);
        EXPECT_TRUE(CloseByteStream(&stream));
    }
}

TEST_F(HostFiles, HalfACharacterAtTheEndOfAUtf16FileIsDropped)
{
    // A file cut short by a byte: its last block read holds that byte alone, no character.
    for (size_t characters : {size_t{0}, static_cast<size_t>(StreamBufferSize / 2 - 1), static_cast<size_t>(StreamBufferSize - 1)}) {
        // With the two bytes of the mark, StreamBufferSize / 2 - 1 characters fill one buffer
        // exactly and StreamBufferSize - 1 characters fill two. The byte added after them then
        // begins a block of its own.
        std::string bytes = "\xFF\xFE";
        for (size_t i = 0; i < characters; i++)
            bytes += std::string{static_cast<char>('a' + i % 26), '\0'};
        scratch.Write(scratch.CPath("cut.txt"), bytes + "7");
        std::string wanted;
        for (size_t i = 0; i < characters; i++)
            wanted += static_cast<char>('a' + i % 26);
        EXPECT_EQ(ReadAll("c:cut.txt"), wanted) << characters;
    }
}

// Linux's link loops and dangling links.
#ifndef _WIN32
TEST_F(HostFiles, OnlyAMissingFileCountsAsMissing)
{
    const std::string dat = scratch.CPath("_dat");
    std::filesystem::create_directories(dat);
    // This link names itself, so following it never reaches a file, and the next one leads to a
    // target that does not exist. Opening either fails, yet the name is taken, and FileExists must
    // not call it free.
    ASSERT_EQ(symlink("loop.cfg", (dat + "/loop.cfg").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent", (dat + "/nowhere.cfg").c_str()), 0);
    std::filesystem::create_directory(dat + "/folder.cfg");
    EXPECT_TRUE(FileExists("c:\\_dat\\loop.cfg"));
    EXPECT_TRUE(FileExists("c:\\_dat\\nowhere.cfg"));
    EXPECT_TRUE(FileExists("c:\\_dat\\folder.cfg"));
    EXPECT_FALSE(FileExists("c:\\_dat\\missing.cfg"));
    // A missing folder on the way counts as missing too, just like a missing name in a folder that
    // is there.
    EXPECT_FALSE(FileExists("c:\\nofolder\\missing.cfg"));
    EXPECT_FALSE(FileExists("d:\\missing.cfg")) << "no drive D: here";
    EXPECT_TRUE(FileExists(("c:\\" + std::string(HostPathMax, 'x')).c_str())) << "a path too long cannot be told missing";
}
#endif

TEST_F(HostFiles, ARunEndedWhileAByteStreamIsOpenReleasesItsBlock)
{
    scratch.Write(scratch.CPath("rates.bin"), std::string(100, 'x'));
    int32_t live = SimLiveAllocations();
    // Static, like the trap: a local that is changed between setjmp and the jump back has no
    // definite value afterwards, and ending the run releases the block this stream holds.
    static ByteStream stream;
    ASSERT_TRUE(OpenByteStream(&stream, "c:rates.bin"));
    EXPECT_EQ(SimLiveAllocations(), live + 1);
    static jmp_buf trap;
    SimTrapEndProcess(&trap);
    // setjmp gives 0 the first time, so EndProcess is called; with the trap set it jumps back here
    // with another value instead of ending the test program, and the branch is skipped.
    if (setjmp(trap) == 0)
        EndProcess(4);   // as a fault found in the middle of a scan ends the run
    // The trap must be taken away before the test returns, or a later EndProcess would jump into a
    // function that is no longer running.
    SimTrapEndProcess(nullptr);
    EXPECT_EQ(SimLiveAllocations(), live);
    ASSERT_TRUE(OpenByteStream(&stream, "c:rates.bin")) << "and the stream opens again";
    EXPECT_EQ(ReadStreamByte(&stream), 'x');
    EXPECT_TRUE(CloseByteStream(&stream));
    EXPECT_EQ(SimLiveAllocations(), live);
}

TEST_F(HostFiles, FaultCountdownFailsTheNthCallOnceOrFromThenOn)
{
    SimFailNth(FaultAlloc, 2, false);
    void* a = AllocMemory(8);
    void* b = AllocMemory(8);
    void* c = AllocMemory(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    // The failed allocation is not counted, and freeing a null pointer below does not lower the
    // count either.
    EXPECT_EQ(SimLiveAllocations(), 2);
    FreeMemory(a);
    FreeMemory(c);
    FreeMemory(nullptr);
    EXPECT_EQ(SimLiveAllocations(), 0);
    SimFailNth(FaultOpen, 1, true);
    EXPECT_EQ(OpenBinaryRead("c:\\x"), NoFile);
    EXPECT_EQ(CreateTextWrite("c:\\x"), nullptr);
    // One refused allocation and two refused opens: arming the second fault did not set the count
    // back. The file c:\x does not exist at this point, so the count is what shows that the open
    // was failed on purpose.
    EXPECT_EQ(SimInjectedCount(), 3);
    SimClearFaults();
    TextFile* made = CreateTextWrite("c:\\x");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(CloseText(made));
}

TEST(HostPaths, SplitAndJoinKeepDriveDirectoryNameAndExtension)
{
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // The extension starts at the last point of the name itself. A point in a folder, as in v1.2,
    // does not count, and one that begins the name, as in .hidden, belongs to the name. The
    // directory keeps its closing separator, so joining only has to string the parts together.
    const Case cases[] = {
        {"C:\\BIN\\KAMBIO.EXE", "C:", "\\BIN\\", "KAMBIO", ".EXE"},
        {"/home/me/build/kambio", "", "/home/me/build/", "kambio", ""},
        {"a:kambio.x.exe", "a:", "", "kambio.x", ".exe"},
        {"/opt/v1.2/kambio", "", "/opt/v1.2/", "kambio", ""},
        {"/opt/.hidden", "", "/opt/", ".hidden", ""},
    };
    for (const Case& c : cases) {
        char drive[KAMBIO_MAX_PATH], directory[KAMBIO_MAX_PATH], name[KAMBIO_MAX_PATH], extension[KAMBIO_MAX_PATH];
        SplitPath(c.path, drive, directory, name, extension);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
        char joined[KAMBIO_MAX_PATH];
        ASSERT_TRUE(JoinPath(joined, drive, directory, name, ".cfg"));
        EXPECT_EQ(std::string(joined), std::string(c.drive) + c.directory + c.name + ".cfg");
    }
    char tooLong[KAMBIO_MAX_PATH];
    // The directory alone has as many characters as the buffer, which leaves no room for the
    // closing zero; the join must refuse and not cut the path.
    EXPECT_FALSE(JoinPath(tooLong, "", std::string(KAMBIO_MAX_PATH, 'd').c_str(), "n", ".cfg"));
}

TEST(HostConsole, LineInputEditsEchoesAndNeverWaitsAtTheEnd)
{
    std::string long90(90, 'k');
    // Five reads meet four lines: CR LF counts as one line end, both backspace and 0x7F erase a
    // character, the last line is ended by the input's end, and the fifth read finds nothing and
    // gives an empty line.
    SimSetConsoleInput(("yes\r\n" "ab\bc\x7f" "d\n" + long90 + "\r" "\n" "last").c_str());
    char line[ConsoleLineLimit + 1];
    std::vector<std::string> lines;
    for (int i = 0; i < 5; i++) {
        ReadConsoleLine(line);
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"yes", "ad", std::string(78, 'k'), "last", ""}));
    // An erased character is echoed as backspace, blank, backspace, which wipes it from the
    // screen. Of the 90 keys only the 78 that are kept are echoed, and line ends are not echoed at
    // all.
    EXPECT_EQ(std::string(SimConsoleOutput()), "yesab\b \bc\b \bd" + std::string(78, 'k') + "last");
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(ReadKey(), 0);
    SimSetConsoleInput("q");
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKey(), 'q');
    EXPECT_FALSE(KeyWaiting());
    SimSetConsoleInput(nullptr);
}

TEST(HostConsole, StandardInputIsTheConsoleOfTheProgram)
{
    // Keys and answer lines come from standard input, which then ends: nothing waits.
    Scratch scratch;
    std::string input = "xy\r\nline two\n";
    RunResult r = scratch.RunChild([] {
        char line[ConsoleLineLimit + 1];
        // Taken into variables first, because C++ leaves open the order in which the arguments of
        // printf are evaluated, and the key must be asked about before it is read.
        bool waiting = KeyWaiting();
        int16_t key = ReadKey();
        ReadConsoleLine(line);
        printf("|%d %c %s|", waiting, key, line);
        ReadConsoleLine(line);
        printf("|%s|", line);
        ReadConsoleLine(line);
        printf("|%s|%d %d\n", line, KeyWaiting(), ReadKey());
    }, false, &input);
    EXPECT_EQ(r.status, 0);
    // The output starts with y, not x: ReadKey does not echo its key, whereas ReadConsoleLine
    // echoes the rest of that line before printf shows it. "line two" appears twice for the same
    // reason, once as echo and once printed.
    EXPECT_EQ(r.out, "y|1 x y|line two|line two|||0 0\n");
}

}  // namespace
