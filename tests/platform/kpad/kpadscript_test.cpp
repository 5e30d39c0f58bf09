// The remote script as the programs read it: entries with the pressed and
// released buttons worked out, samples that repeat the fields before them,
// and each fault named with its file and line.
#include "platform/kpad/kpadscript.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

// Reads the script, into its entries or packed; the error line (without the
// file's path) in error.
bool Read(const std::string& text, KPADHostScript* script, std::string* error, bool packed = false) {
    ScriptFile file(text);
    FILE* errors = tmpfile();
    bool ok = packed ? KPADHostReadScriptPacked(file.Path().c_str(), "prog", errors, script)
                     : KPADHostReadScript(file.Path().c_str(), "prog", errors, script);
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
        for (bool packed : {false, true}) {
            SCOPED_TRACE(std::string(c.Text) + (packed ? " (packed)" : ""));
            KPADHostScript script;
            std::string error;
            EXPECT_FALSE(Read(c.Text, &script, &error, packed));
            EXPECT_EQ(error, c.Error);
        }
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
            for (bool packed : {false, true}) {
                SCOPED_TRACE(c.Text.substr(0, 40) + (packed ? " (packed)" : ""));
                KPADHostScript script;
                std::string error;
                bool ok = Read(c.Text, &script, &error, packed);
                if (c.Error) {
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(error, c.Error);
                } else {
                    EXPECT_TRUE(ok) << error;
                    EXPECT_EQ(packed ? script.Packed.Count() : script.Entries.size(), 2u);
                }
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

// Every entry of the packed form, in order, from its first.
std::vector<KPADHostScriptEntry> Unpack(KPADHostPackedScript& packed) {
    std::vector<KPADHostScriptEntry> entries;
    packed.Rewind();
    while (const KPADHostScriptEntry* entry = packed.Peek()) {
        entries.push_back(*entry);
        packed.Take();
    }
    return entries;
}

void ExpectSameEntry(const KPADHostScriptEntry& packed, const KPADHostScriptEntry& read, size_t index) {
    SCOPED_TRACE("entry " + std::to_string(index));
    EXPECT_EQ(packed.Step, read.Step);
    EXPECT_EQ(packed.Remote, read.Remote);
    EXPECT_EQ(packed.Connect, read.Connect);
    EXPECT_EQ(packed.Device, read.Device);
    // Bit for bit: a negative zero stays one.
    EXPECT_EQ(std::memcmp(&packed.Sample, &read.Sample, sizeof(KPADStatus)), 0);
}

// A script held packed gives back the entries the plain reading makes, and a
// run applies them at the same steps.
TEST(KPADScript, APackedScriptHoldsTheEntriesOfTheScriptAsRead) {
    const char* const scripts[] = {
        "zbwii-input 1\n0 0 connect remote\n2 0 sample pos 0.5 -0.5 hold a,b\n3 0 sample hold b\n3 1 connect stick\n",
        // Every field, then each one alone; a value changed and set back.
        "zbwii-input 1\n0 2 connect other\n0 2 sample pos 1 2 hor 0 -1 acc 1e-40 -0 3 stick -1 1 eacc 4 5 6 hold "
        "up,down,left,right,a,b,1,2,plus,minus,home,z,c\n0 2 sample pos 1 2\n0 2 sample hor 0 -1\n1 2 sample acc 0 0 "
        "0\n1 2 sample stick 0.25 0.5 hold -\n1 2 sample eacc 4 5 6.5\n2 2 sample acc 1e-40 -0 3\n",
        // Remotes keep their own fields and buttons; busy and gone again.
        "zbwii-input 1\n0 0 connect remote\n0 3 connect busy\n0 0 sample pos 0.1 0.1 hold a\n0 3 sample pos 0.9 0.9\n"
        "0 0 sample\n7 3 sample hold a\n7 0 sample hold b\n7 3 connect none\n",
        // Steps far apart, up to the largest.
        "zbwii-input 1\n0 1 sample\n127 1 sample\n128 1 sample\n16511 1 sample\n2147483647 1 connect remote\n"
        "2147483647 1 sample pos -1 -1\n",
        "zbwii-input 1\n# nothing but comments\n\n",
    };
    for (const char* text : scripts) {
        SCOPED_TRACE(text);
        KPADHostScript read;
        KPADHostScript packed;
        std::string error;
        ASSERT_TRUE(Read(text, &read, &error)) << error;
        ASSERT_TRUE(Read(text, &packed, &error, true)) << error;
        EXPECT_TRUE(packed.Entries.empty());
        ASSERT_EQ(packed.Packed.Count(), read.Entries.size());
        const std::vector<KPADHostScriptEntry> unpacked = Unpack(packed.Packed);
        ASSERT_EQ(unpacked.size(), read.Entries.size());
        for (size_t i = 0; i < unpacked.size(); i++) ExpectSameEntry(unpacked[i], read.Entries[i], i);

        // Applied step by step (the hook may start late: what lies before
        // its first step is passed over), both forms use the same entries.
        packed.Packed.Rewind();
        for (int64_t step : {int64_t(1), int64_t(2), int64_t(3), int64_t(7), int64_t(128), int64_t(2147483647)}) {
            KPADHostApplyScript(step, &read);
            KPADHostApplyScript(step, &packed);
            EXPECT_EQ(packed.Next, read.Next) << "step " << step;
            for (int remote = 0; remote < 4; remote++) EXPECT_EQ(packed.Devices[remote], read.Devices[remote]);
        }
        EXPECT_EQ(packed.Next, read.Entries.size());
    }
    KPADHostReset();
    for (int32_t remote = 0; remote < 4; remote++) WPADSetDevice(remote, WPAD_ERR_NO_CONTROLLER);
}

// The packed form takes a few bytes a line, far from the hundred an entry
// takes: a script of any length is held in less memory than its text.
TEST(KPADScript, APackedScriptTakesFewBytesALine) {
    const int kLines = 12000;
    const struct {
        const char* What;
        std::function<std::string(int)> Line;  // the line after its step
        size_t MostBytes;                      // the most a line may take packed
    } cases[] = {
        {"a sample that repeats the one before", [](int) { return " 0 sample\n"; }, 3},
        {"a new pointer", [](int i) { return " 1 sample pos " + std::to_string(i % 10) + ".5 0.25\n"; }, 11},
        {"new buttons and acceleration",
         [](int i) { return std::string(" 2 sample hold ") + (i % 2 ? "a" : "b") + " acc 0." + std::to_string(i % 10) +
                            " 0 1\n"; },
         5 + 12},
        {"a connect", [](int i) { return std::string(" 3 connect ") + (i % 2 ? "remote" : "none") + "\n"; }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::string text = "zbwii-input 1\n";
        for (int i = 0; i < kLines; i++) text += std::to_string(i / 8) + c.Line(i);
        KPADHostScript script;
        std::string error;
        ASSERT_TRUE(Read(text, &script, &error, true)) << error;
        ASSERT_EQ(script.Packed.Count(), size_t(kLines));
        EXPECT_LE(script.Packed.Bytes(), kLines * c.MostBytes + KPADHostPackedScript::BLOCK_BYTES);
        EXPECT_LT(script.Packed.Bytes(), text.size());
    }
}

}  // namespace kpadscript_test
