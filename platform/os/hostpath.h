// Host helper of the disc and save layers: splits a console path into its
// parts, dropping empty and "." parts and resolving "..".
#pragma once

#include <string>
#include <vector>

// Appends the parts of text to parts (which may already hold a starting
// folder). False when a ".." would climb above the root; parts is then
// left part-way.
inline bool OSSplitHostPath(const std::string& text, std::vector<std::string>& parts) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t slash = text.find('/', pos);
        if (slash == std::string::npos) slash = text.size();
        std::string part = text.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    return true;
}
