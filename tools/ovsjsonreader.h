// What every JSON description reader of the storage tool shares: the file it
// reads, the first fault found (later ones are dropped, so a refusal names
// where reading stopped) and the checks of plain values. A refusal reads
// "FILE: KEY.PATH: reason", "(top)" standing for the description itself. A
// reader of one kind of description derives from it and adds its own checks.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

struct FOvsJsonReader {
    using Json = nlohmann::json;

    // Numbers of a description are a person's values: far below this.
    static constexpr double kMaxNumber = 1.0e6;

    std::string File;
    std::string Error;

    // Keeps the first fault; always false, so a check can return it.
    bool Fail(const std::string& key, const std::string& reason);
    // The key path of a member ("outer.key"; the key alone at the top) and of an element.
    static std::string Key(const std::string& outer, const std::string& key);
    static std::string Index(const std::string& outer, size_t i);

    // An object holding only the keys named.
    bool Object(const Json& j, const std::string& key, std::initializer_list<const char*> keys);
    bool Required(const Json& j, const std::string& outer, const char* name);
    // A finite number of at most kMaxNumber.
    bool Number(const Json& j, const std::string& key, float& out);
    // The member's number when present; out keeps its value otherwise.
    bool Number(const Json& j, const std::string& outer, const char* name, float& out);
    // An array of low to high numbers.
    bool Numbers(const Json& j, const std::string& key, size_t low, size_t high, std::vector<float>& out);
    // A whole number from low to high.
    bool Integer(const Json& j, const std::string& key, int low, int high, int& out);
    bool String(const Json& j, const std::string& key, std::string& out);
};
