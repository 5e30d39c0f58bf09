// The remotes of a headless run, scripted: a text read whole before the run,
// then applied step by step through the remote library's step hook. The
// programs that take "--input SCRIPT" share it.
//   zbwii-input 1
//   STEP REMOTE connect none|remote|stick|other|busy
//   STEP REMOTE sample [pos X Y] [hor X Y] [acc X Y Z] [hold NAMES|-] [stick X Y] [eacc X Y Z]
// "#" starts a comment. Steps never decrease; a remote's sample repeats the
// fields its previous sample had (the first: zeros, horizon (1, 0)); pressed
// and released buttons follow from the previous held set.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/kpad/kpad.h"
#include "platform/wpad/wpad.h"

struct KPADHostScriptEntry {
    int64_t Step;
    int32_t Remote;
    bool Connect;
    int32_t Device;
    KPADStatus Sample;
};

// A script held packed, as a program holds the script of its run: per entry
// the step's advance over the entry before, the remote and the kind, and of
// a sample only the fields that differ from the remote's previous sample
// (the pressed and released buttons follow from the held ones). A line of a
// script takes a few bytes here where an entry takes about a hundred, and
// the bytes lie in blocks of a fixed size, so a long script is never copied
// to grow. Entries come out in the order they went in.
class KPADHostPackedScript {
public:
    // Appends an entry; steps never decrease, a sample's pressed and released
    // buttons follow from the previous sample of its remote (the first: none
    // held) and its other fields are those a script's sample sets.
    void Append(const KPADHostScriptEntry& entry);
    size_t Count() const { return m_Count; }
    // The bytes the entries take, blocks counted whole.
    size_t Bytes() const { return m_Blocks.size() * BLOCK_BYTES; }

    // The next entry not taken yet, null after the last.
    const KPADHostScriptEntry* Peek();
    // Moves past the entry Peek gave.
    void Take();
    // Reads from the first entry again.
    void Rewind();

    enum : size_t { BLOCK_BYTES = 65536 };

private:
    struct Last {
        int64_t Step = 0;
        KPADStatus Samples[4];
        Last();
    };
    void Put(uint8_t byte);
    void PutBytes(const void* bytes, size_t count);
    uint8_t Get();
    void GetBytes(void* bytes, size_t count);

    std::vector<std::vector<uint8_t>> m_Blocks;
    size_t m_Count = 0;
    size_t m_End = 0;  // bytes written
    Last m_Written;    // the state after the last entry appended
    // Reading.
    size_t m_At = 0;  // the byte the next entry begins at
    size_t m_Taken = 0;
    bool m_Peeked = false;
    size_t m_AfterPeeked = 0;
    Last m_Read;
    KPADHostScriptEntry m_Entry{};
};

struct KPADHostScript {
    // The entries of a script built in code or read by KPADHostReadScript.
    std::vector<KPADHostScriptEntry> Entries;
    // The entries of a script read by KPADHostReadScriptPacked; when it holds
    // any, they are the script's and Entries is not used.
    KPADHostPackedScript Packed;
    size_t Next = 0;  // the first entry not applied yet
    // What answers on each remote; nothing at first.
    int32_t Devices[4] = {WPAD_ERR_NO_CONTROLLER, WPAD_ERR_NO_CONTROLLER, WPAD_ERR_NO_CONTROLLER,
                          WPAD_ERR_NO_CONTROLLER};
};

// Reads the script at path into script. On a fault writes one line to errors,
// "PROGRAM: FILE:LINE: reason" or "PROGRAM: FILE: cannot be read (reason)",
// and returns false. The entries go to the script's Entries.
bool KPADHostReadScript(const char* path, const char* program, FILE* errors, KPADHostScript* script);
// The same reading, checks and messages, with the entries held packed in the
// script's Packed: what a program's run holds for a script of any length.
bool KPADHostReadScriptPacked(const char* path, const char* program, FILE* errors, KPADHostScript* script);

// A whole number from 0 to 2^31 - 1, digits only (the script's steps and
// remotes, and the switches of the programs that read scripts).
bool KPADHostWholeNumber(const std::string& text, int64_t* value);

// The step hook (KPADHostSetStepHook, with the script as user): sets the
// remote layer's step and applies the script's entries of that step.
void KPADHostApplyScript(int64_t step, void* script);
