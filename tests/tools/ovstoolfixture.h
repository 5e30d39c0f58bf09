// The storage tool suites' fixture: a folder of its own for each test, the
// engine up through a session, and helpers to write and read its files.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/storage.h"
#include "tools/ovssession.h"

// The helpers are inline: every suite of the tool includes this header.
namespace ovstooltest {

namespace fs = std::filesystem;

inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

// UTF-16 with a byte-order mark, from ASCII text.
inline std::string Utf16(const std::string& text, bool little) {
    std::string bytes = little ? Bytes({0xFF, 0xFE}) : Bytes({0xFE, 0xFF});
    for (char c : text) bytes += little ? std::string{c, '\0'} : std::string{'\0', c};
    return bytes;
}

// A folder of its own for each test, with the engine up through a session.
class OvsToolTest : public ::testing::Test {
protected:
    OvsToolTest() : m_Session(nullptr) {
        std::string pattern = (fs::temp_directory_path() / "ovstool_test_XXXXXX").native();
        if (!mkdtemp(pattern.data())) abort();
        m_Dir = pattern;
    }
    ~OvsToolTest() override {
        FObject::StaticSetLanguage(0);
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }

    std::string PathOf(const std::string& name) const { return (m_Dir / name).string(); }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream out(m_Dir / name, std::ios::binary);
        out << bytes;
    }

    std::string ReadFile(const std::string& name) const {
        std::ifstream in(m_Dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    int Build(const std::string& manifest, const std::string& out = "out.ovs") {
        WriteFile("test.manifest", manifest);
        return m_Session.Build(PathOf("test.manifest"), PathOf(out));
    }

    // The listing, and the command's result.
    std::string List(const std::string& name, int* result) {
        FILE* out = tmpfile();
        *result = m_Session.List(PathOf(name), out);
        std::string text;
        rewind(out);
        for (int c; (c = fgetc(out)) != EOF;) text += static_cast<char>(c);
        fclose(out);
        return text;
    }

    int Extract(const std::string& path, const std::string& language, const std::string& file = "out.ovs") {
        return m_Session.Extract(PathOf(file), path, language, PathOf("extracted"));
    }

    const std::wstring& Errors() { return m_Session.GetLog().GetText(); }
    bool Logged(const std::wstring& part) { return Errors().find(part) != std::wstring::npos; }

    fs::path m_Dir;
    FOvsSession m_Session;
};

// Objects of built storages, each kept until the test ends and released in
// the reverse order of loading.
class LoadedObjectsTest : public OvsToolTest {
protected:
    ~LoadedObjectsTest() override {
        for (size_t i = m_Loaded.size(); i > 0; i--) m_Loaded[i - 1]->Release();
    }
    // The object of the storage, or null.
    FObject* Load(const char* storage, const char* path) {
        FObject* object = FStorage::StaticLoadObject(storage, path, 0xFFFFFFFFu, 0);
        if (object) m_Loaded.push_back(object);
        return object;
    }
    std::vector<FObject*> m_Loaded;
};

}  // namespace ovstooltest
