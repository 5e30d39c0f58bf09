// Fuzz target for the configuration's INI texts. Each input is read as the
// text of one file of a configuration; the file is composed again, and every
// key of every section it composes is asked for as a string (whole and into
// a short buffer), a whole number, a number and a flag, then written back
// with the numbers read, and the file flushed. A value read into a short
// buffer must be cut and terminated. The engine starts once per process.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "engine/system/configini.h"
#include "engine/system/str.h"
#include "fuzz/fuzzengine.h"

namespace configfuzz {

FConfigINI* g_pConfig = nullptr;
const wchar_t* const kFile = L"Fuzz";

void Check(bool condition, const char* what) {
    if (condition) return;
    fprintf(stderr, "config_fuzz: %s\n", what);
    abort();
}

// The sections and keys of a composed text: "[section]" lines and
// "key = value" lines (a key holds no "=", so the first " = " ends it). A
// bracketed line with " = " is a section when the file has that section.
std::vector<std::pair<std::wstring, std::wstring>> Keys(FConfigINI::File* file, const wchar_t* text) {
    std::vector<std::pair<std::wstring, std::wstring>> keys;
    std::wstring section;
    const wchar_t* line = text;
    while (*line) {
        const wchar_t* end = wcsstr(line, L"\r\n");
        Check(end != nullptr, "a composed line without its end");
        std::wstring content(line, end);
        line = end + 2;
        if (content.empty()) continue;
        size_t equals = content.find(L" = ");
        if (content.front() == L'[' && content.back() == L']') {
            std::wstring name = content.substr(1, content.size() - 2);
            if (equals == std::wstring::npos || file->FindSection(name.c_str())) {
                section = name;
                continue;
            }
        }
        Check(equals != std::wstring::npos, "a composed line that is neither a section nor a key");
        keys.emplace_back(section, content.substr(0, equals));
    }
    return keys;
}

}  // namespace configfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzengine::StartEngine();
    configfuzz::g_pConfig = new FConfigINI(configfuzz::kFile);
    return configfuzz::g_pConfig->Init() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using configfuzz::Check;
    using configfuzz::kFile;
    FConfigINI* config = configfuzz::g_pConfig;
    FConfigINI::File* file = config->FindFile(kFile, 1);
    Check(file != nullptr, "no file");
    file->ReadText(kFile, reinterpret_cast<const char*>(data), static_cast<unsigned long>(size));

    FString text;
    file->Compose(text);
    for (const auto& [section, key] : configfuzz::Keys(file, text)) {
        FString value;
        if (!config->GetString(section.c_str(), key.c_str(), &value, kFile)) continue;
        wchar_t shortBuffer[4] = {1, 1, 1, 1};
        Check(config->GetString(section.c_str(), key.c_str(), shortBuffer, 4, kFile) == 1, "no value into a buffer");
        size_t expected = value.GetLength() < 3 ? size_t(value.GetLength()) : 3;
        Check(wcslen(shortBuffer) == expected && wcsncmp(shortBuffer, value, expected) == 0,
              "a value into a short buffer is not cut and terminated");
        int whole = 0, flag = 0;
        float number = 0.0f;
        config->GetInt(section.c_str(), key.c_str(), &whole, kFile);
        config->GetFloat(section.c_str(), key.c_str(), &number, kFile);
        config->GetBool(section.c_str(), key.c_str(), &flag, kFile);
        config->SetString(section.c_str(), key.c_str(), value, kFile);
        config->SetInt(section.c_str(), L"whole", whole, kFile);
        config->SetFloat(section.c_str(), L"number", number, kFile);
        config->SetBool(section.c_str(), L"flag", flag, kFile);
    }
    config->Flush(1, kFile);
    return 0;
}
