/*
 * Checks single values of a parsed JSON description and copies them into plain C++ variables. A
 * check tests the type before it reads the value, and a mismatch ends in Fail, which joins the
 * file, the key path and the reason into one text. Key and Index build that path on the way down,
 * so a bad second element of "size" is reported at "size[1]". File has to be set before the first
 * check, since Fail copies it into the text.
 */
#include "tools/ovsjsonreader.h"

#include <nlohmann/json.hpp>

#include <cmath>

bool FOvsJsonReader::Fail(const std::string& key, const std::string& reason) {
    if (Error.empty()) Error = File + ": " + (key.empty() ? std::string("(top)") : key) + ": " + reason;
    return false;
}

std::string FOvsJsonReader::Key(const std::string& outer, const std::string& key) {
    return outer.empty() ? key : outer + "." + key;
}

std::string FOvsJsonReader::Index(const std::string& outer, size_t i) {
    return outer + "[" + std::to_string(i) + "]";
}

bool FOvsJsonReader::Object(const Json& j, const std::string& key, std::initializer_list<const char*> keys) {
    if (!j.is_object()) return Fail(key, "is not an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* k : keys) known = known || it.key() == k;
        if (!known) return Fail(Key(key, it.key()), "unknown key");
    }
    return true;
}

// contains is false for anything but an object, so a value of another type also ends in "is
// missing" unless Object was asked first.
bool FOvsJsonReader::Required(const Json& j, const std::string& outer, const char* name) {
    return j.contains(name) || Fail(Key(outer, name), "is missing");
}

bool FOvsJsonReader::Number(const Json& j, const std::string& key, float& out) {
    if (!j.is_number()) return Fail(key, "is not a number");
    const double value = j.get<double>();
    if (!std::isfinite(value) || std::fabs(value) > kMaxNumber) {
        return Fail(key, "is not a finite number of at most 1e6");
    }
    out = static_cast<float>(value);
    return true;
}

bool FOvsJsonReader::Number(const Json& j, const std::string& outer, const char* name, float& out) {
    if (!j.contains(name)) return true;
    return Number(j[name], Key(outer, name), out);
}

bool FOvsJsonReader::Numbers(const Json& j, const std::string& key, size_t low, size_t high,
                             std::vector<float>& out) {
    if (!j.is_array()) return Fail(key, "is not an array");
    if (j.size() < low || j.size() > high) {
        return Fail(key, low == high
                             ? "does not hold " + std::to_string(low) + " numbers"
                             : "does not hold " + std::to_string(low) + " to " + std::to_string(high) + " numbers");
    }
    // Filled in place: a fault at element 2 leaves elements 0 and 1 already written, so out counts
    // only when the result is true.
    out.resize(j.size());
    for (size_t i = 0; i < j.size(); i++) {
        if (!Number(j[i], Index(key, i), out[i])) return false;
    }
    return true;
}

bool FOvsJsonReader::Integer(const Json& j, const std::string& key, int low, int high, int& out) {
    if (!j.is_number_integer()) return Fail(key, "is not a whole number");
    const long long value = j.get<long long>();
    if (value < low || value > high) {
        return Fail(key, "is not from " + std::to_string(low) + " to " + std::to_string(high));
    }
    out = static_cast<int>(value);
    return true;
}

bool FOvsJsonReader::String(const Json& j, const std::string& key, std::string& out) {
    if (!j.is_string()) return Fail(key, "is not a text");
    out = j.get<std::string>();
    return true;
}
