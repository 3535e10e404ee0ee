// The user documents against the program: the reference names every message the
// program writes and every setting it reads, and the DOS text the build makes from the
// guide and the reference fits the palmtop's screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The text with its marks of Markdown gone and every run of white space one blank, so
// that a message found in it may be wrapped over lines.
std::string Flattened(const std::string& markdown)
{
    std::string out;
    for (char c : markdown) {
        if (c == '`')
            continue;
        bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    return out;
}

struct Literal {
    std::string text;     // unescaped, adjacent literals joined
    std::string before;   // the code just ahead of it
};

// The string literals of a C++ source, comments and character literals aside.
std::vector<Literal> Literals(const std::string& source)
{
    std::vector<Literal> found;
    size_t lastEnd = std::string::npos;
    for (size_t i = 0; i < source.size(); i++) {
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
            continue;
        }
        if (source[i] == '\'') {
            i++;
            while (i < source.size() && source[i] != '\'')
                i += source[i] == '\\' ? 2 : 1;
            continue;
        }
        if (source[i] != '"')
            continue;
        std::string text;
        for (i++; i < source.size() && source[i] != '"'; i++) {
            if (source[i] != '\\') {
                text += source[i];
                continue;
            }
            char e = source[++i];
            text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        }
        bool adjacent = lastEnd != std::string::npos &&
                        source.find_first_not_of(" \t\r\n", lastEnd + 1) == i - text.size() - 1;
        if (adjacent && !found.empty())
            found.back().text += text;
        else
            found.push_back({text, source.substr(i > 80 ? i - 80 : 0, i > 80 ? 80 - text.size() : 0)});
        lastEnd = i;
    }
    return found;
}

bool HasLetter(const std::string& text)
{
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    return false;
}

// The messages of the program: its literals that end a line, and those it writes as
// they stand (the prompt, the wrong machine's, the Calc guard's, the fatal ones). The
// layouts of the trial's report and of /? are the program's own pages, not messages.
std::vector<std::string> Messages()
{
    const std::string top = KAMBIO_SOURCE_DIR;
    std::vector<std::string> messages;
    for (const char* folder : {"core", "calcenv", "config", "rates", "run"})
        for (const auto& entry : fs::directory_iterator(top + "/" + folder)) {
            const std::string path = entry.path().string();
            if (entry.path().extension() != ".cpp" || path.find("trial.cpp") != std::string::npos ||
                path.find("usage.cpp") != std::string::npos)
                continue;
            for (const Literal& literal : Literals(Read(path))) {
                bool written = literal.before.find("FatalExit(") != std::string::npos ||
                               literal.before.find("PrintError(") != std::string::npos ||
                               literal.before.find("ReportError(") != std::string::npos;
                if (!HasLetter(literal.text) || (literal.text.back() != '\n' && !written))
                    continue;
                std::istringstream lines(literal.text);
                for (std::string line; std::getline(lines, line);)
                    if (HasLetter(line))
                        messages.push_back(line);
            }
        }
    return messages;
}

TEST(Docs, TheReferenceNamesEveryMessageOfTheProgram)
{
    const std::string reference = Flattened(Read(std::string(KAMBIO_SOURCE_DIR) + "/docs/REFERENCE.md"));
    const std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    for (const std::string& message : messages)
        EXPECT_NE(reference.find(Flattened(message)), std::string::npos) << "not in the reference: " << message;
}

TEST(Docs, TheReferenceNamesEverySettingOfTheJobSection)
{
    const std::string reference = Read(std::string(KAMBIO_SOURCE_DIR) + "/docs/REFERENCE.md");
    const std::string settings = Read(std::string(KAMBIO_SOURCE_DIR) + "/config/settings.cpp");
    std::set<std::string> keys;
    for (const char* call : {"LookupConfigString(job->section, \"", "ReadSwitch(job->section, \""})
        for (size_t at = settings.find(call); at != std::string::npos; at = settings.find(call, at + 1)) {
            size_t from = at + strlen(call);
            keys.insert(settings.substr(from, settings.find('"', from) - from));
        }
    // The keys the job section's one walk looks for.
    const std::string list = "JobKeys[JobKeyCount] = {";
    size_t at = settings.find(list);
    ASSERT_NE(at, std::string::npos);
    const size_t end = settings.find("};", at);
    for (at = settings.find('"', at); at < end; at = settings.find('"', settings.find('"', at + 1) + 1))
        keys.insert(settings.substr(at + 1, settings.find('"', at + 1) - at - 1));
    ASSERT_GE(keys.size(), 11u) << "file, start and the others";
    for (const std::string& key : keys)
        EXPECT_NE(reference.find("`" + key + "="), std::string::npos) << "setting not in the reference: " << key;
}

TEST(Docs, TheTextMadeFromThemFitsThePalmtopsScreen)
{
    const std::string top = KAMBIO_SOURCE_DIR;
    const fs::path made = fs::temp_directory_path() / ("kambio-doc-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    const std::string command = std::string("\"") + KAMBIO_CMAKE + "\" \"-DINPUTS=" + top + "/docs/GUIDE.md," + top +
                                "/docs/REFERENCE.md\" \"-DOUTPUT=" + made.string() + "\" -P \"" + top +
                                "/cmake/plaintext.cmake\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string text = Read(made.string());
    fs::remove(made);
    ASSERT_FALSE(text.empty());
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        number++;
        ASSERT_FALSE(line.empty() || line.back() != '\r') << "line " << number << " ends with CR LF";
        line.pop_back();
        EXPECT_LE(line.size(), 80u) << "line " << number << ": " << line;
        for (unsigned char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "line " << number << " holds byte " << int(c) << ": " << line;
    }
}

}  // namespace
