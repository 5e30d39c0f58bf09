/*
 * Turns a text script of remote connections and samples into a list of entries and plays them into
 * the remote layer step by step. ReadScript parses the text line by line, completes each sample
 * from the previous one of the same remote, and hands entries either to a plain vector or to a
 * packed byte stream. The packed stream stores differences, so its writer and its reader each keep
 * a running state and entries can only be decoded in order from the first. KPADHostApplyScript,
 * run as the step hook, then consumes entries up to the current step and applies those that belong
 * to it.
 */
#include "platform/kpad/kpadscript.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wpad/wpad.h"

namespace kpadscript {
// Accepts text only when strtof uses all of it and the result is finite, so "1.5x", "nan" and
// "inf" are refused. On a refusal value is left as it was.
bool ScriptNumber(const std::string& text, float* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtof sets errno only on an error, so an older value left in it would make a good number
    // look bad.
    errno = 0;
    float parsed = strtof(text.c_str(), &end);
    // A value too small for a normal float comes back as a subnormal or zero
    // with ERANGE: still a finite number. Too large comes back infinite.
    if (*end || (errno && errno != ERANGE) || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

// Ors together the masks of comma-separated names: "a,b" gives 0x0800 | 0x0400 = 0x0C00. A
// repeated name changes nothing. After a false return mask may hold the names read so far, so the
// caller must drop it.
bool ScriptButtons(const std::string& text, uint32_t* mask) {
    const struct {
        const char* name;
        uint32_t mask;
    } kButtons[] = {{"up", KPAD_BUTTON_UP},     {"down", KPAD_BUTTON_DOWN},   {"left", KPAD_BUTTON_LEFT},
                    {"right", KPAD_BUTTON_RIGHT}, {"a", KPAD_BUTTON_A},         {"b", KPAD_BUTTON_B},
                    {"1", KPAD_BUTTON_1},         {"2", KPAD_BUTTON_2},         {"plus", KPAD_BUTTON_PLUS},
                    {"minus", KPAD_BUTTON_MINUS}, {"home", KPAD_BUTTON_HOME},   {"z", KPAD_BUTTON_Z},
                    {"c", KPAD_BUTTON_C}};
    *mask = 0;
    if (text == "-") return true;
    size_t start = 0;
    // The bound includes the text's size so that the empty name behind a trailing comma, as in
    // "a,", is looked up too and refused.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool known = false;
        for (const auto& button : kButtons) {
            if (name == button.name) {
                *mask |= button.mask;
                known = true;
            }
        }
        if (!known) return false;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// The most characters a line holds before its end.
const size_t kLongestLine = 4094;

// The fault of a hold that names no known button, with the names it knows.
const char* const kUnknownButton =
    "unknown button (known: up down left right a b 1 2 plus minus home z c, joined by commas, or - for none)";

// Stops at the first fault, whose text goes into reason and is printed with the line number at the
// end. Entries read before the fault have already been handed to the script and stay there, so a
// false return can leave it partly filled.
bool ReadScript(const char* path, const char* program, FILE* errors, KPADHostScript* script, bool packed) {
    auto keep = [script, packed](const KPADHostScriptEntry& entry) {
        if (packed) {
            script->Packed.Append(entry);
        } else {
            script->Entries.push_back(entry);
        }
    };
    // Opening a folder for reading can succeed and fail only at the first read, so folders are
    // refused before the open.
    struct stat info;
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        fprintf(errors, "%s: %s: cannot be read (is a folder)\n", program, path);
        return false;
    }
    FILE* file = fopen(path, "r");
    if (!file) {
        fprintf(errors, "%s: %s: cannot be read (%s)\n", program, path, strerror(errno));
        return false;
    }
    // The running state of each remote: the last full sample, from which the next one starts, and
    // the buttons it held, from which presses and releases are worked out.
    KPADStatus latest[4];
    uint32_t held[4] = {0, 0, 0, 0};
    for (KPADStatus& sample : latest) {
        sample = KPADStatus{};
        sample.horizon.x = 1.0f;
    }
    int64_t lastStep = 0;
    int samplesInStep[4] = {0, 0, 0, 0};
    int line = 0;
    const char* reason = nullptr;
    // The condition reads the first byte of a line and the inner loop the rest. A newline at the
    // end of the file therefore starts no further line, and an empty file leaves line at 0.
    for (int c; !reason && (c = getc(file)) != EOF;) {
        line++;
        // The line without its end, read byte by byte: a 0 byte is no text
        // and must not end the line early (the bytes behind it would be lost,
        // or taken for the next line).
        std::string text;
        for (; c != EOF && c != '\n'; c = getc(file)) {
            if (c == 0) {
                reason = "a 0 byte (not a text)";
                break;
            }
            // Checked before the byte is added, so a line of exactly 4094 bytes passes and the
            // next byte is refused. Comment text counts, since it is cut off only afterwards.
            if (text.size() == kLongestLine) {
                reason = "line too long";
                break;
            }
            text.push_back(char(c));
        }
        if (reason) break;
        size_t hash = text.find('#');
        if (hash != std::string::npos) text.resize(hash);
        std::vector<std::string> words;
        size_t at = 0;
        while (at < text.size()) {
            while (at < text.size() && isspace(static_cast<unsigned char>(text[at]))) at++;
            size_t end = at;
            while (end < text.size() && !isspace(static_cast<unsigned char>(text[end]))) end++;
            if (end > at) words.push_back(text.substr(at, end - at));
            at = end;
        }
        // The header must be on the very first line: a blank or comment line above it is refused,
        // while a comment behind it is fine. The continue leads back to the loop condition, which
        // ends the loop when reason is set.
        if (line == 1) {
            if (words.size() != 2 || words[0] != "zbwii-input" || words[1] != "1") reason = "not a zbwii-input 1 script";
            continue;
        }
        if (words.empty()) continue;
        int64_t step = 0, remote = 0;
        // The word count is tested first because the later branches index into words.
        // KPADHostWholeNumber gives no negative number, so the remote needs only an upper bound
        // before it indexes the arrays of four.
        if (words.size() < 3) {
            reason = "a line needs a step, a remote and a word";
        } else if (!KPADHostWholeNumber(words[0], &step)) {
            reason = "bad step";
        } else if (!KPADHostWholeNumber(words[1], &remote) || remote > 3) {
            reason = "remote outside 0-3";
        } else if (step < lastStep) {
            reason = "step decreases";
        }
        if (reason) break;
        // The sample limit holds per remote and step, so the counts start again when the step
        // moves on.
        if (step != lastStep) {
            for (int& n : samplesInStep) n = 0;
            lastStep = step;
        }
        KPADHostScriptEntry entry{step, int32_t(remote), false, 0, KPADStatus{}};
        if (words[2] == "connect") {
            const struct {
                const char* name;
                int32_t device;
            } kDevices[] = {{"none", WPAD_ERR_NO_CONTROLLER}, {"busy", WPAD_ERR_BUSY}, {"remote", WPAD_DEV_CORE},
                            {"stick", WPAD_DEV_FREESTYLE},    {"other", WPAD_DEV_OTHER}};
            if (words.size() != 4) {
                reason = "connect takes one device";
                break;
            }
            bool known = false;
            for (const auto& device : kDevices) {
                if (words[3] == device.name) {
                    entry.Device = device.device;
                    known = true;
                }
            }
            if (!known) {
                reason = "unknown device";
                break;
            }
            entry.Connect = true;
            keep(entry);
            continue;
        }
        if (words[2] != "sample") {
            reason = "unknown word";
            break;
        }
        // The same limit as that of KPADHostQueueSample, which refuses a 17th sample. Testing it
        // here reports the line at fault before the run starts.
        if (++samplesInStep[remote] > KPAD_MAX_SAMPLES) {
            reason = "more than 16 samples of a remote in one step";
            break;
        }
        // Works on a copy, so fields the line does not name keep their previous values. The
        // pointers in kFields aim into this copy, and latest changes only once the whole line has
        // passed.
        KPADStatus sample = latest[remote];
        const struct {
            const char* name;
            int count;
            float* values[3];
        } kFields[] = {{"pos", 2, {&sample.pos.x, &sample.pos.y, nullptr}},
                       {"hor", 2, {&sample.horizon.x, &sample.horizon.y, nullptr}},
                       {"acc", 3, {&sample.acc.x, &sample.acc.y, &sample.acc.z}},
                       {"stick", 2, {&sample.fs.stick.x, &sample.fs.stick.y, nullptr}},
                       {"eacc", 3, {&sample.fs.acc.x, &sample.fs.acc.y, &sample.fs.acc.z}}};
        // One bit per field already given: bits 0 to 4 follow the order of kFields and 0x20 is
        // hold. With pos and hold given it is 0x21.
        uint32_t seen = 0;
        size_t w = 3;
        while (!reason && w < words.size()) {
            const std::string& field = words[w++];
            if (field == "hold") {
                if (seen & 0x20) reason = "a field twice";
                seen |= 0x20;
                // The size test comes before w++ so that a hold at the end of the line reads no
                // word past it; that case gets the same message as an unknown button.
                if (!reason && (w >= words.size() || !ScriptButtons(words[w++], &sample.hold))) reason = kUnknownButton;
                continue;
            }
            int index = -1;
            for (int f = 0; f < 5; f++) {
                if (field == kFields[f].name) index = f;
            }
            if (index < 0) {
                reason = "unknown word";
            } else if (seen & (1u << index)) {
                // w already points behind the field's name. For "5 0 sample acc 1 2" there are 6
                // words and w is 4, so 4 + 3 > 6 is refused. A value too many is instead taken for
                // a field name and ends as an unknown word.
                reason = "a field twice";
            } else if (w + kFields[index].count > words.size()) {
                reason = "wrong value count";
            } else {
                seen |= 1u << index;
                for (int v = 0; v < kFields[index].count && !reason; v++) {
                    if (!ScriptNumber(words[w++], kFields[index].values[v])) reason = "bad number";
                }
            }
        }
        if (reason) break;
        // Both edges compare with the buttons held before, so held may be replaced only after
        // them. Going from A (0x0800) to B (0x0400) gives trig 0x0400 and release 0x0800.
        sample.trig = sample.hold & ~held[remote];
        sample.release = held[remote] & ~sample.hold;
        held[remote] = sample.hold;
        latest[remote] = sample;
        entry.Sample = sample;
        keep(entry);
    }
    // getc returns EOF for a read error as well as for the end of the file; without this test a
    // script cut short by an error would pass as complete.
    if (!reason && ferror(file)) {
        fprintf(errors, "%s: %s: cannot be read (%s)\n", program, path, strerror(errno));
        fclose(file);
        return false;
    }
    if (!reason && line == 0) reason = "not a zbwii-input 1 script";
    fclose(file);
    if (reason) {
        fprintf(errors, "%s: %s:%d: %s\n", program, path, line, reason);
        return false;
    }
    return true;
}
// An entry's effect on the remote layer.
void ApplyEntry(KPADHostScript* script, const KPADHostScriptEntry& entry) {
    if (entry.Connect) {
        int32_t before = script->Devices[entry.Remote];
        script->Devices[entry.Remote] = entry.Device;
        WPADSetDevice(entry.Remote, entry.Device);
        // The callback runs only when the device goes from a negative value to 0 or above; a
        // change between two devices of 0 or above is not announced. The device is set before the
        // call, so the callback already finds it in place.
        if (before < 0 && entry.Device >= 0) KPADHostNotifyConnect(entry.Remote, WPAD_REASON_CONNECTED);
    } else {
        KPADHostQueueSample(entry.Remote, entry.Sample);
    }
}

// The packed form: an entry is the step's advance (a number of 7-bit groups,
// the last without the top bit), a kind byte (the remote in bits 0-1, bit 2
// for a connect) and then the device of a connect (a number as the advance,
// of the value plus 2: the devices run from -2 up) or a sample's byte of
// fields given (bit 0 the held buttons, a number as the advance, then pos,
// hor, acc, stick and eacc, each as its floats' 4 bytes).
enum : uint8_t {
    FIELD_HOLD = 0x1,
    FIELD_POS = 0x2,
    FIELD_HOR = 0x4,
    FIELD_ACC = 0x8,
    FIELD_STICK = 0x10,
    FIELD_EACC = 0x20,
};
const int32_t kLowestDevice = -2;

// Locates one group of floats inside a KPADStatus: its bit in the byte of fields, its byte offset
// and its number of floats.
struct FloatField {
    uint8_t Bit;
    size_t Offset;
    size_t Count;
};
// Append and Peek both walk this table, so its order is the order of the floats in the stream. The
// sample's dist, dev_type and wpad_err are not in it and come out of the packed form as zeros.
const FloatField kFloatFields[] = {
    {FIELD_POS, offsetof(KPADStatus, pos), 2},     {FIELD_HOR, offsetof(KPADStatus, horizon), 2},
    {FIELD_ACC, offsetof(KPADStatus, acc), 3},     {FIELD_STICK, offsetof(KPADStatus, fs.stick), 2},
    {FIELD_EACC, offsetof(KPADStatus, fs.acc), 3},
};

const uint8_t* FieldOf(const KPADStatus& sample, const FloatField& field) {
    return reinterpret_cast<const uint8_t*>(&sample) + field.Offset;
}
uint8_t* FieldOf(KPADStatus& sample, const FloatField& field) {
    return reinterpret_cast<uint8_t*>(&sample) + field.Offset;
}
}  // namespace kpadscript

// The same start as in ReadScript. Writer and reader must begin from equal samples, because a
// remote's first sample is also stored as a difference.
KPADHostPackedScript::Last::Last() {
    for (KPADStatus& sample : Samples) {
        sample = KPADStatus{};
        sample.horizon.x = 1.0f;
    }
}

void KPADHostPackedScript::Put(uint8_t byte) {
    // True whenever the blocks are exactly full, including at the start when there are none. Byte
    // 65536 thus opens the second block and lands at its index 0.
    if (m_End == m_Blocks.size() * BLOCK_BYTES) m_Blocks.emplace_back(BLOCK_BYTES);
    m_Blocks[m_End / BLOCK_BYTES][m_End % BLOCK_BYTES] = byte;
    m_End++;
}

// Goes byte by byte because a float may begin in one block and end in the next.
void KPADHostPackedScript::PutBytes(const void* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) Put(static_cast<const uint8_t*>(bytes)[i]);
}

// Moves m_AfterPeeked and leaves m_At alone. It tests no bound itself: Peek calls it only while
// the entry count says that another entry was written.
uint8_t KPADHostPackedScript::Get() {
    uint8_t byte = m_Blocks[m_AfterPeeked / BLOCK_BYTES][m_AfterPeeked % BLOCK_BYTES];
    m_AfterPeeked++;
    return byte;
}

void KPADHostPackedScript::GetBytes(void* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) static_cast<uint8_t*>(bytes)[i] = Get();
}

namespace kpadscript {
// Writes the low 7 bits first, with the top bit set while more follow: 300 becomes 0xAC, 0x02.
// Values under 128 take one byte.
template <typename PutByte>
void PutNumber(uint64_t value, PutByte put) {
    while (value >= 0x80) {
        put(uint8_t(value | 0x80));
        value >>= 7;
    }
    put(uint8_t(value));
}
// The reverse of PutNumber: 0xAC, 0x02 gives 44 + (2 << 7) = 300. The shift limit ends it after
// ten groups, enough for 64 bits.
template <typename GetByte>
uint64_t GetNumber(GetByte get) {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        uint8_t byte = get();
        value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
    }
    return value;
}
}  // namespace kpadscript

// Writes an entry as its difference from m_Written and then updates that state. If remote 1 only
// starts to hold A (0x0800) one step on, the bytes are 01 01 01 80 10: advance, kind, fields, and
// two for the held buttons.
void KPADHostPackedScript::Append(const KPADHostScriptEntry& entry) {
    using namespace kpadscript;
    auto put = [this](uint8_t byte) { Put(byte); };
    PutNumber(uint64_t(entry.Step - m_Written.Step), put);
    m_Written.Step = entry.Step;
    Put(uint8_t((entry.Remote & 3) | (entry.Connect ? 4 : 0)));
    if (entry.Connect) {
        PutNumber(uint64_t(int64_t(entry.Device) - kLowestDevice), put);
    } else {
        KPADStatus& last = m_Written.Samples[entry.Remote & 3];
        const KPADStatus& sample = entry.Sample;
        uint8_t fields = sample.hold != last.hold ? FIELD_HOLD : 0;
        for (const FloatField& field : kFloatFields) {
            // Compares bytes rather than float values, so 0.0 and -0.0 count as different and the
            // reader gets back the exact bits.
            if (memcmp(FieldOf(sample, field), FieldOf(last, field), field.Count * sizeof(float)) != 0) {
                fields |= field.Bit;
            }
        }
        Put(fields);
        if (fields & FIELD_HOLD) PutNumber(sample.hold, put);
        for (const FloatField& field : kFloatFields) {
            if (fields & field.Bit) PutBytes(FieldOf(sample, field), field.Count * sizeof(float));
        }
        last = sample;
    }
    m_Count++;
}

// Decodes the next entry into m_Entry, overwriting the one given before, so a returned pointer is
// good only until a later entry is decoded.
const KPADHostScriptEntry* KPADHostPackedScript::Peek() {
    using namespace kpadscript;
    if (m_Taken >= m_Count) return nullptr;
    // Decoding moves m_Read on, so it must happen once per entry; a second pass would add the
    // step's advance again.
    if (m_Peeked) return &m_Entry;
    m_AfterPeeked = m_At;
    auto get = [this] { return Get(); };
    m_Read.Step += int64_t(GetNumber(get));
    const uint8_t kind = Get();
    m_Entry = KPADHostScriptEntry{m_Read.Step, int32_t(kind & 3), (kind & 4) != 0, 0, KPADStatus{}};
    if (m_Entry.Connect) {
        m_Entry.Device = int32_t(int64_t(GetNumber(get)) + kLowestDevice);
    } else {
        KPADStatus& last = m_Read.Samples[m_Entry.Remote];
        KPADStatus sample = last;
        const uint8_t fields = Get();
        if (fields & FIELD_HOLD) sample.hold = uint32_t(GetNumber(get));
        for (const FloatField& field : kFloatFields) {
            if (fields & field.Bit) GetBytes(FieldOf(sample, field), field.Count * sizeof(float));
        }
        // These two are not stored but worked out as in ReadScript, and must come before last is
        // replaced.
        sample.trig = sample.hold & ~last.hold;
        sample.release = last.hold & ~sample.hold;
        last = sample;
        m_Entry.Sample = sample;
    }
    m_Peeked = true;
    return &m_Entry;
}

// Calls Peek first, so an entry can be skipped without having been looked at; after the last entry
// it does nothing.
void KPADHostPackedScript::Take() {
    if (!Peek()) return;
    m_At = m_AfterPeeked;
    m_Taken++;
    m_Peeked = false;
}

void KPADHostPackedScript::Rewind() {
    m_At = 0;
    m_Taken = 0;
    m_Peeked = false;
    // The first entries are differences from the starting state, so going back to byte 0 without
    // this reset would decode wrong steps and samples. The writer's state stays, and more entries
    // can still be appended.
    m_Read = Last();
}

bool KPADHostReadScript(const char* path, const char* program, FILE* errors, KPADHostScript* script) {
    return kpadscript::ReadScript(path, program, errors, script, false);
}

bool KPADHostReadScriptPacked(const char* path, const char* program, FILE* errors, KPADHostScript* script) {
    return kpadscript::ReadScript(path, program, errors, script, true);
}

void KPADHostApplyScript(int64_t step, void* user) {
    KPADHostScript* script = static_cast<KPADHostScript*>(user);
    WPADHostSetStep(step);
    if (script->Packed.Count() > 0) {
        while (const KPADHostScriptEntry* next = script->Packed.Peek()) {
            // An entry of a later step stays peeked and waits for its step. Entries of steps
            // already gone by are taken but not applied.
            if (next->Step > step) break;
            // Copied because the pointer leads to the script's single decoded entry, which the
            // next Peek overwrites.
            const KPADHostScriptEntry entry = *next;
            script->Packed.Take();
            script->Next++;
            if (entry.Step == step) kpadscript::ApplyEntry(script, entry);
        }
        return;
    }
    // The same rule for plain entries: with steps 3, 5 and 5, step 3 applies one, step 4 none and
    // step 5 both in their order.
    while (script->Next < script->Entries.size() && script->Entries[script->Next].Step <= step) {
        const KPADHostScriptEntry& entry = script->Entries[script->Next++];
        if (entry.Step == step) kpadscript::ApplyEntry(script, entry);
    }
}

bool KPADHostWholeNumber(const std::string& text, int64_t* value) {
    // Ten digits always fit the 64-bit sum, so it cannot overflow before the test against
    // INT32_MAX. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    int64_t parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        parsed = parsed * 10 + (c - '0');
    }
    if (parsed > INT32_MAX) return false;
    *value = parsed;
    return true;
}
