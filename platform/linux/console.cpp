// Linux's console calls under pc/console.cpp: a terminal's raw keys through termios, its
// rows, and the dialogue written to it.
#include "platform/linux/terminal.h"
#include "platform/linux/system.h"
#include "platform/pc/native.h"


namespace {

int consoleFd = -1;   // the terminal, for a dialogue whose standard output is redirected

}  // namespace

void PrepareStandardStreams()
{
    // Linux streams write their bytes as they are.
}

bool InputIsTerminal()
{
    return isatty(0) != 0;
}

bool OutputIsTerminal()
{
    return isatty(1) != 0;
}

int TerminalRows()
{
    struct winsize size;
    if (ioctl(1, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_row;
}

int ReadInputByteNative(bool wait)
{
    bool terminal = isatty(0) != 0;
    if (!wait) {
        struct pollfd query;
        query.fd = 0;
        query.events = POLLIN;
        query.revents = 0;
        if (poll(&query, 1, 0) <= 0)
            return NoKeyNow;
    }
    struct termios saved;
    if (terminal) {
        struct termios raw;
        tcgetattr(0, &saved);
        raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = wait ? 1 : 0;
        raw.c_cc[VTIME] = 0;
        GuardTerminal(&saved);   // a signal during the read gives the settings back
        tcsetattr(0, TCSANOW, &raw);
    }
    unsigned char byte = 0;
    ssize_t count;
    do {
        count = read(0, &byte, 1);
    } while (count < 0 && errno == EINTR);
    if (terminal) {
        tcsetattr(0, TCSANOW, &saved);
        GuardTerminal(nullptr);
    }
    if (count == 1)
        return byte;
    if (count == 0 && terminal && !wait)
        return NoKeyNow;
    return -1;
}

void WriteTerminal(const char* text, size_t length)
{
    int fd = 1;
    if (isatty(0) && !isatty(1)) {
        if (consoleFd < 0)
            consoleFd = open("/dev/tty", O_WRONLY);
        if (consoleFd >= 0)
            fd = consoleFd;
    }
    while (length > 0) {
        ssize_t put = write(fd, text, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        text += put;
        length -= static_cast<size_t>(put);
    }
}

