// The engine's configuration interface, reached with FtGetConfig. Values are
// asked for by section and key; the last argument of every operation names the
// configuration file, null meaning the configuration's own (base) file.
#pragma once

class FString;

class FConfig {
public:
    virtual ~FConfig() {}

    // Prepares the configuration; 1 on success.
    virtual int Init() = 0;
    // Writes what changed and drops every loaded file.
    virtual void Exit() = 0;
    // Writes every loaded file (only file when it is not null); with unload not
    // 0 the file(s) are then dropped, so that the next use reads them again.
    virtual void Flush(int unload, const wchar_t* file) = 0;

    // The getters leave the caller's variable alone when the entry is missing,
    // so callers set their default first.
    // The value's text, or null when the section or key is missing.
    virtual const wchar_t* GetString(const wchar_t* section, const wchar_t* key, const wchar_t* file) = 0;
    // Copies the value into buffer (size characters, always terminated); 1 when found.
    virtual int GetString(const wchar_t* section, const wchar_t* key, wchar_t* buffer, unsigned long size,
                          const wchar_t* file) = 0;
    virtual int GetString(const wchar_t* section, const wchar_t* key, FString* value, const wchar_t* file) = 0;
    // "true" in any letter case, or a non-zero integer, reads as 1; anything else as 0.
    virtual int GetBool(const wchar_t* section, const wchar_t* key, int* value, const wchar_t* file) = 0;
    virtual int GetInt(const wchar_t* section, const wchar_t* key, int* value, const wchar_t* file) = 0;
    virtual int GetFloat(const wchar_t* section, const wchar_t* key, float* value, const wchar_t* file) = 0;

    virtual void SetString(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file) = 0;
    virtual void SetBool(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file) = 0;
    virtual void SetInt(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file) = 0;
    virtual void SetFloat(const wchar_t* section, const wchar_t* key, float value, const wchar_t* file) = 0;

    // Removes every key of the section; the section itself stays.
    virtual void EmptySection(const wchar_t* section, const wchar_t* file) = 0;
};
