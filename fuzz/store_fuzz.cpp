// Loads any bytes as a configuration file and checks the store against a plain model of
// what a load reads (DOS text mode, 255-character pieces, trimming, keys, quotes, section
// headers, the bytes a NUL hides): the entries, and the lookups of every key. Then the
// questions' inserts: placeholder lines added to sections of the file and to one it lacks
// are found again, before and after a save. A first save keeps every line and the bytes
// after a Ctrl-Z (loaded again it gives the same entries), and a second save of what the
// first wrote writes it back byte for byte.
#include "config/store.h"
#include "fuzz/fuzz_support.h"

#include <cstring>
#include <vector>

namespace {

struct ModelEntry {
    std::string section, key, value, hidden;
};

std::string Unquote(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        return text.substr(1, text.size() - 2);
    return text;
}

// The key and value a header line "[text]" reads as.
void ReadHeaderText(const std::string& text, ModelEntry* e)
{
    size_t equals = text.find('=');
    e->key = equals == std::string::npos ? "" : Trim(text.substr(0, equals));
    e->value = Unquote(Trim(equals == std::string::npos ? text : text.substr(equals + 1)));
}

// What a load of the bytes reads, the file's own entry first; rest: the bytes from the
// Ctrl-Z that ends the lines on.
std::vector<ModelEntry> Model(const std::string& bytes, const std::string& path, std::string* rest)
{
    std::string text;
    size_t stop = bytes.find('\x1a');
    *rest = stop == std::string::npos ? "" : bytes.substr(stop);
    for (size_t i = 0; i < bytes.size() && i != stop; i++)
        if (bytes[i] != '\r')
            text += bytes[i];
    std::vector<ModelEntry> entries{{path, "", path, ""}};
    std::string section = path;
    bool afterFullPiece = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t newline = text.find('\n', at);
        size_t length = newline == std::string::npos ? text.size() - at : newline - at + 1;
        if (length > 255)
            length = 255;
        std::string piece = text.substr(at, length);
        at += length;
        bool ended = piece.back() == '\n';
        bool lineEndOnly = afterFullPiece && piece == "\n";
        afterFullPiece = piece.size() == 255 && !ended;
        if (lineEndOnly)
            continue;
        if (ended)
            piece.pop_back();
        size_t nul = piece.find('\0');
        std::string hidden = nul == std::string::npos ? "" : piece.substr(nul);
        std::string line = Trim(piece.substr(0, nul));
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            line = line.substr(1, line.size() - 2);
            section = line;
        }
        ModelEntry e{section, "", "", hidden};
        ReadHeaderText(line, &e);   // a header's text is read as any line
        entries.push_back(e);
    }
    return entries;
}

// What a save and a load make of the entries: a plain line whose text is its section's
// name is written as a header of that section, and read back as one.
std::vector<ModelEntry> AfterSave(std::vector<ModelEntry> entries, const std::string& path)
{
    for (ModelEntry& e : entries)
        if (e.key.empty() && e.value == e.section && e.section != path)
            ReadHeaderText(e.section, &e);
    return entries;
}

std::vector<ModelEntry> StoreEntries()
{
    std::vector<ModelEntry> entries;
    for (const ConfigEntry* e = FirstConfigEntry(); e != nullptr; e = e->next)
        entries.push_back({e->section, e->key, e->value, std::string(e->hidden != nullptr ? e->hidden : "", e->hiddenLength)});
    return entries;
}

// Equal entries; the lines ahead of the first header belong to the section named after
// each one's own file, aPath and bPath.
bool SameEntries(const std::vector<ModelEntry>& a, const std::string& aPath, const std::vector<ModelEntry>& b,
                 const std::string& bPath)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 1; i < a.size(); i++) {
        bool sameSection = a[i].section == b[i].section || (a[i].section == aPath && b[i].section == bPath);
        if (!sameSection || a[i].key != b[i].key || a[i].value != b[i].value || a[i].hidden != b[i].hidden)
            return false;
    }
    return a[0].section == aPath && b[0].section == bPath;
}

// The value a lookup of the section and key must find: the first such entry's.
const std::string* FirstValue(const std::vector<ModelEntry>& entries, const std::string& section, const std::string& key)
{
    for (const ModelEntry& e : entries)
        if (e.section == section && e.key == key)
            return &e.value;
    return nullptr;
}

void CheckLookups(const std::vector<ModelEntry>& entries)
{
    for (const ModelEntry& e : entries) {
        if (e.key.empty())
            continue;
        const char* found = LookupConfigString(e.section.c_str(), e.key.c_str(), nullptr);
        const std::string* wanted = FirstValue(entries, e.section, e.key);
        if (found == nullptr || wanted == nullptr || *wanted != found)
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = ScratchDrive() + "/in.cfg";
    const std::string first = ScratchDrive() + "/first.cfg";
    const std::string second = ScratchDrive() + "/second.cfg";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WriteBytes(in, data, size);

    std::string rest;
    const std::vector<ModelEntry> model = Model(bytes, in, &rest);
    LoadConfigFile(in.c_str());
    if (!SameEntries(StoreEntries(), in, model, in))
        abort();
    CheckLookups(model);

    // The first save keeps every line: loaded again, it reads the same entries, and the
    // bytes from its Ctrl-Z on are the input's.
    if (SaveConfigFile(first.c_str()) != 1)
        abort();
    FreeConfig();
    const std::string saved = ReadBytes(first);
    size_t savedStop = saved.find('\x1a');
    if ((savedStop == std::string::npos ? std::string() : saved.substr(savedStop)) != rest)
        abort();
    LoadConfigFile(first.c_str());
    if (!SameEntries(StoreEntries(), first, AfterSave(model, in), in))
        abort();

    // The questions' inserts: into the first section with a key line, into the last
    // section of the file, and into a section it lacks; each is found under its section.
    std::vector<std::string> sections;
    for (const ModelEntry& e : model)
        if (!e.key.empty() && e.section != in && e.section != first) {
            sections.push_back(e.section);
            break;
        }
    if (model.back().section != in && model.back().section != first)
        sections.push_back(model.back().section);
    sections.push_back("ZZ lacking section");
    std::vector<std::pair<std::string, std::string>> inserted;
    for (size_t k = 0; k < sections.size(); k++) {
        std::string key = "ZZ\x01INSERTED " + std::to_string(k);
        SetConfigEntry(sections[k].c_str(), key.c_str(), "Name,1,1.0", 2);
        inserted.push_back({sections[k], key});
    }
    for (const auto& i : inserted) {
        const char* found = LookupConfigString(i.first.c_str(), i.second.c_str(), nullptr);
        if (found == nullptr || strcmp(found, "Name,1,1.0") != 0)
            abort();
    }
    if (SaveConfigFile(second.c_str()) != 1)
        abort();
    FreeConfig();
    LoadConfigFile(second.c_str());
    for (const auto& i : inserted) {
        const char* found = LookupConfigString(i.first.c_str(), i.second.c_str(), nullptr);
        if (found == nullptr || strcmp(found, "Name,1,1.0") != 0)
            abort();
    }
    FreeConfig();

    // A save of what a save wrote writes it back byte for byte.
    LoadConfigFile(first.c_str());
    if (SaveConfigFile(second.c_str()) != 1)
        abort();
    FreeConfig();
    if (ReadBytes(second) != saved)
        abort();
    if (SimLiveAllocations() != 0)
        abort();
    return 0;
}
