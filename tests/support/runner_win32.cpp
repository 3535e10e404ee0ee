// The Windows runner: the program as a process of its own (CreateProcess, its streams in
// files), and a part of a run in the test process itself, since Windows has no fork: its
// standard streams, current folder and KAMBIO_DRIVE_C set for it and given back after it,
// and the end of the process trapped (SimTrapEndProcess), so that a fault that ends the
// run ends the part instead. A part that calls exit() itself cannot run here; the tests
// built for Windows hold none.
#include "support/runner.h"

#include "platform/sim/sim.h"
#include "platform/platform.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <direct.h>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <random>
#include <setjmp.h>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The variable set for the length of a run, then as it was.
struct ScopedVariable {
    std::string name;
    std::string before;
    bool was;
    ScopedVariable(const char* variable, const std::string& value) : name(variable)
    {
        const char* old = getenv(variable);
        was = old != nullptr;
        before = was ? old : "";
        _putenv_s(variable, value.c_str());
        SetEnvironmentVariableA(variable, value.c_str());
    }
    ~ScopedVariable()
    {
        _putenv_s(name.c_str(), was ? before.c_str() : "");
        SetEnvironmentVariableA(name.c_str(), was ? before.c_str() : nullptr);
    }
};

// Where a run's standard streams are kept: beside the scratch folder, not in it, so that
// they are no file of the run's.
std::string StreamsFolder(const Scratch& scratch)
{
    return scratch.root + ".streams";
}

HANDLE Inheritable(const std::string& path, bool write)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string Quoted(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string q = "\"";
    for (char c : arg)
        q += c == '"' ? std::string("\\\"") : std::string(1, c);
    return q + "\"";
}

// Runs binary with the arguments from folder, standard input from input (none: empty),
// the streams collected.
RunResult Spawn(const Scratch& scratch, const std::string& binary, const std::vector<std::string>& args,
                const std::string* input, bool merge, const std::string& folder)
{
    const std::string streams = StreamsFolder(scratch);
    const std::string in = streams + "/stdin.txt", out = streams + "/stdout.txt", err = streams + "/stderr.txt";
    WriteFile(in, input != nullptr ? *input : "");
    HANDLE inHandle = Inheritable(in, false);
    HANDLE outHandle = Inheritable(out, true);
    HANDLE errHandle = merge ? outHandle : Inheritable(err, true);
    std::string command = Quoted(binary);
    for (const std::string& arg : args)
        command += " " + Quoted(arg);
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inHandle;
    start.hStdOutput = outHandle;
    start.hStdError = errHandle;
    PROCESS_INFORMATION process = {};
    RunResult result;
    {
        ScopedVariable drive("KAMBIO_DRIVE_C", scratch.driveC);
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        // Under Wine a process start now and then fails for a moment while the machine is
        // loaded (several test programs at once): it is tried again, and a start that
        // keeps failing fails the test.
        bool started = false;
        for (int tries = 0; !started && tries < 10; tries++) {
            started = CreateProcessA(binary.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                                     &start, &process) != 0;
            if (!started)
                Sleep(200);
        }
        if (!started)
            throw std::runtime_error("CreateProcess failed for " + binary + ", error " + std::to_string(GetLastError()));
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(inHandle);
    CloseHandle(outHandle);
    if (!merge)
        CloseHandle(errHandle);
    result.status = static_cast<int>(code);
    result.out = ReadFile(out);
    result.err = merge ? "" : ReadFile(err);
    return result;
}

// The standard streams of the process, as descriptors and as Win32 handles, put on files
// and given back.
struct RedirectedStreams {
    int saved[3];
    HANDLE handles[3];
    RedirectedStreams(const std::string& in, const std::string& out, const std::string& err, bool merge)
    {
        fflush(stdout);
        fflush(stderr);
        const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        const std::string* paths[3] = {&in, &out, merge ? &out : &err};
        int opened[3];
        for (int i = 0; i < 3; i++) {
            saved[i] = _dup(i);
            handles[i] = GetStdHandle(which[i]);
            opened[i] = i == 2 && merge ? opened[1]
                                        : _open(paths[i]->c_str(), i == 0 ? (_O_RDONLY | _O_BINARY)
                                                                          : (_O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY),
                                                0666);
            _dup2(opened[i], i);
            SetStdHandle(which[i], reinterpret_cast<HANDLE>(_get_osfhandle(i)));
        }
        for (int i = 0; i < 3; i++)
            if (!(i == 2 && merge))
                _close(opened[i]);
        clearerr(stdin);
    }
    ~RedirectedStreams()
    {
        fflush(stdout);
        fflush(stderr);
        const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; i++) {
            _dup2(saved[i], i);
            _close(saved[i]);
            SetStdHandle(which[i], handles[i]);
        }
        clearerr(stdin);
    }
};

jmp_buf endTrapOfPart;

// What the part does at its end (AtPartEnd), in the order registered.
std::vector<void (*)()> endActions;

// The variables a part may set (SetRunVariable), given back after it.
const char* const PartVariables[] = {"KAMBIO_CFG"};

}  // namespace

Scratch::Scratch()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path made;
    do
        made = fs::temp_directory_path() / ("kambio-test-" + std::to_string(random() % 1000000000));
    while (!fs::create_directory(made));
    root = made.generic_string();
    program = root + "/prog";
    driveC = root + "/c";
    fs::create_directories(program);
    fs::create_directories(driveC);
    fs::create_directories(StreamsFolder(*this));
    fs::copy_file(KAMBIO_BINARY, program + "/kambio.exe");
}

std::string Scratch::Own(const std::string& path) const
{
    std::string own = "\\\\?\\" + path;
    for (char& c : own)
        if (c == '/')
            c = '\\';
    return own;
}

Scratch::~Scratch()
{
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::remove_all(StreamsFolder(*this), ignored);
}

RunResult Scratch::Run(const std::vector<std::string>& args, const std::string* input, bool merge) const
{
    return Spawn(*this, program + "/kambio.exe", args, input, merge, root);
}

RunResult Scratch::RunCopyAt(const std::string& binary, const std::string& folder, const std::vector<std::string>& args,
                             const std::string* input) const
{
    std::string exe = binary + ".exe";
    fs::create_directories(fs::path(exe).parent_path());
    fs::copy_file(KAMBIO_BINARY, exe, fs::copy_options::overwrite_existing);
    return Spawn(*this, exe, args, input, false, folder);
}

RunResult Scratch::RunProgram(const std::string& binary, const std::vector<std::string>& args,
                              const std::string* input) const
{
    return Spawn(*this, binary, args, input, false, root);
}

RunResult Scratch::RunChild(const std::function<void()>& body, bool merge, const std::string* input) const
{
    const std::string streams = StreamsFolder(*this);
    const std::string in = streams + "/stdin.txt", out = streams + "/stdout.txt", err = streams + "/stderr.txt";
    WriteFile(in, input != nullptr ? *input : "");
    RunResult result;
    {
        ScopedVariable drive("KAMBIO_DRIVE_C", driveC);
        const char* setBefore = getenv(PartVariables[0]);
        ScopedVariable configuration(PartVariables[0], setBefore != nullptr ? setBefore : "");
        char before[MAX_PATH];
        if (_getcwd(before, sizeof before) == nullptr || _chdir(root.c_str()) != 0)
            throw std::runtime_error("cannot enter " + root);
        RedirectedStreams streams(in, out, err, merge);
        SimClearFaults();
        endActions.clear();
        SimTrapEndProcess(&endTrapOfPart);
        if (setjmp(endTrapOfPart) == 0) {
            body();
            result.status = 0;
        } else {
            result.status = SimTrappedStatus();
        }
        SimTrapEndProcess(nullptr);
        SimReleaseRunLock();
        // The part's end actions, as atexit() runs them: the last registered first, with
        // the faults still aimed as the part left them.
        if (SimEndedDead())
            endActions.clear();   // a stop dead, as a reset: no end action runs
        while (!endActions.empty()) {
            void (*action)() = endActions.back();
            endActions.pop_back();
            action();
        }
        SimClearFaults();
        fflush(stdout);
        fflush(stderr);
        if (_chdir(before) != 0)
            throw std::runtime_error("cannot go back to the test's folder");
    }
    result.out = ReadFile(out);
    result.err = merge ? "" : ReadFile(err);
    return result;
}

void SetRunVariable(const char* name, const std::string& value)
{
    _putenv_s(name, value.c_str());
    SetEnvironmentVariableA(name, value.c_str());
}

void AtPartEnd(void (*action)())
{
    endActions.push_back(action);
}

void EndPart(int status)
{
    EndProcess(static_cast<int16_t>(status));   // trapped: back in RunChild with the status
    abort();
}
