// The remote script as the programs read it: entries with the pressed and
// released buttons worked out, samples that repeat the fields before them,
// and each fault named with its file and line.
#include "platform/kpad/kpadscript.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace kpadscript_test {

// A script written to a file of its own, removed afterwards.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& text) {
        char name[] = "/tmp/kpadscript_test_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            (void)!write(fd, text.data(), text.size());
            close(fd);
            m_Path = name;
        }
    }
    ~ScriptFile() {
        if (!m_Path.empty()) unlink(m_Path.c_str());
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// Reads the script; the error line (without the file's path) in error.
bool Read(const std::string& text, KPADHostScript* script, std::string* error) {
    ScriptFile file(text);
    FILE* errors = tmpfile();
    bool ok = KPADHostReadScript(file.Path().c_str(), "prog", errors, script);
    rewind(errors);
    error->clear();
    for (int c; (c = fgetc(errors)) != EOF;) *error += static_cast<char>(c);
    fclose(errors);
    size_t at = error->find(file.Path());
    if (at != std::string::npos) error->replace(at, file.Path().size(), "FILE");
    return ok;
}

TEST(KPADScript, ReadsConnectsAndSamplesWithButtonChanges) {
    KPADHostScript script;
    std::string error;
    ASSERT_TRUE(Read("zbwii-input 1\n# a comment\n0 0 connect remote\n2 0 sample pos 0.5 -0.5 hold a,b\n"
                     "3 0 sample hold b   # A released\n3 1 connect stick\n",
                     &script, &error))
        << error;
    ASSERT_EQ(script.Entries.size(), 4u);
    EXPECT_TRUE(script.Entries[0].Connect);
    EXPECT_EQ(script.Entries[0].Device, WPAD_DEV_CORE);
    const KPADStatus& first = script.Entries[1].Sample;
    EXPECT_EQ(first.pos.x, 0.5f);
    EXPECT_EQ(first.hold, uint32_t(KPAD_BUTTON_A | KPAD_BUTTON_B));
    EXPECT_EQ(first.trig, first.hold);
    EXPECT_EQ(first.horizon.x, 1.0f);
    // The next sample keeps the pointer and tells the release.
    const KPADStatus& second = script.Entries[2].Sample;
    EXPECT_EQ(script.Entries[2].Step, 3);
    EXPECT_EQ(second.pos.y, -0.5f);
    EXPECT_EQ(second.release, uint32_t(KPAD_BUTTON_A));
    EXPECT_EQ(second.trig, 0u);
    EXPECT_EQ(script.Entries[3].Remote, 1);
    EXPECT_EQ(script.Entries[3].Device, WPAD_DEV_FREESTYLE);
}

TEST(KPADScript, NamesEachFaultWithItsLine) {
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"zbwii-input 2\n", "prog: FILE:1: not a zbwii-input 1 script\n"},
        {"", "prog: FILE:0: not a zbwii-input 1 script\n"},
        {"zbwii-input 1\n0 0 jump\n", "prog: FILE:2: unknown word\n"},
        {"zbwii-input 1\n0 4 connect remote\n", "prog: FILE:2: remote outside 0-3\n"},
        {"zbwii-input 1\n5 0 sample\n4 0 sample\n", "prog: FILE:3: step decreases\n"},
        {"zbwii-input 1\n0 0 sample pos 1 nan\n", "prog: FILE:2: bad number\n"},
        {"zbwii-input 1\n0 0 sample acc 1 2 1e39\n", "prog: FILE:2: bad number\n"},
        {"zbwii-input 1\n0 0 sample pos 1 2 pos 1 2\n", "prog: FILE:2: a field twice\n"},
        {"zbwii-input 1\n0 0 connect sometimes\n", "prog: FILE:2: unknown device\n"},
        {"zbwii-input 1\n0 0 sample hold x\n",
         "prog: FILE:2: unknown button (known: up down left right a b 1 2 plus minus home z c, joined by commas, or - "
         "for none)\n"},
        {"zbwii-input 1\n0 0 sample acc 1 2\n", "prog: FILE:2: wrong value count\n"},
        {"zbwii-input 1\n5 0 connect remote\n4 0 connect none\n", "prog: FILE:3: step decreases\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        KPADHostScript script;
        std::string error;
        EXPECT_FALSE(Read(c.Text, &script, &error));
        EXPECT_EQ(error, c.Error);
    }
    // Sixteen samples of a remote in one step are taken, the seventeenth is refused.
    std::string full = "zbwii-input 1\n";
    for (int i = 0; i < 16; ++i) full += "0 1 sample\n";
    {
        KPADHostScript script;
        std::string error;
        EXPECT_TRUE(Read(full, &script, &error)) << error;
        EXPECT_FALSE(Read(full + "0 1 sample\n", &script, &error));
        EXPECT_EQ(error, "prog: FILE:18: more than 16 samples of a remote in one step\n");
    }
    // A number below the smallest normal float is finite and taken as read.
    {
        KPADHostScript script;
        std::string error;
        ASSERT_TRUE(Read("zbwii-input 1\n0 0 sample pos 1e-40 -1e-50 hor 1 1e-45\n", &script, &error)) << error;
        const KPADStatus& sample = script.Entries[0].Sample;
        EXPECT_EQ(sample.pos.x, 1e-40f);
        EXPECT_EQ(sample.pos.y, 0.0f);
        EXPECT_EQ(sample.horizon.y, 1e-45f);
    }
    // A line is at most 4094 characters before its end, and is text: a 0 byte
    // refuses the script rather than ending the line early. Behind a 0 byte a
    // whole line's worth of bytes is no line of its own either.
    {
        const std::string head = "zbwii-input 1\n0 0 connect remote";
        const struct {
            std::string Text;
            const char* Error;  // null: read
        } lines[] = {
            {head + std::string(4094 - 18, ' ') + "\n1 0 connect none\n", nullptr},
            {head + std::string(4095 - 18, ' ') + "\n1 0 connect none\n", "prog: FILE:2: line too long\n"},
            {head + std::string(4095 - 18, ' '), "prog: FILE:2: line too long\n"},
            {head + std::string(1, '\0') + " hold a\n", "prog: FILE:2: a 0 byte (not a text)\n"},
            {head + std::string(1, '\0') + std::string(4095 - 19, ' ') + "1 0 connect none\n",
             "prog: FILE:2: a 0 byte (not a text)\n"},
            {std::string("zbwii-input 1\0\n", 15), "prog: FILE:1: a 0 byte (not a text)\n"},
        };
        for (const auto& c : lines) {
            SCOPED_TRACE(c.Text.substr(0, 40));
            KPADHostScript script;
            std::string error;
            bool ok = Read(c.Text, &script, &error);
            if (c.Error) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, c.Error);
            } else {
                EXPECT_TRUE(ok) << error;
                EXPECT_EQ(script.Entries.size(), 2u);
            }
        }
    }
    KPADHostScript script;
    FILE* errors = tmpfile();
    EXPECT_FALSE(KPADHostReadScript("/nonexistent/script.zbi", "prog", errors, &script));
    rewind(errors);
    char line[256] = "";
    EXPECT_NE(fgets(line, sizeof(line), errors), nullptr);
    fclose(errors);
    EXPECT_STREQ(line, "prog: /nonexistent/script.zbi: cannot be read (No such file or directory)\n");
}

}  // namespace kpadscript_test
