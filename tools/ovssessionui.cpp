// The storage tool's fonts and sprite sets: the manifest statements
// "spritefont", "outlinefont" and "spriteset", and the defines font files
// are named with.
#include <cctype>
#include <filesystem>

#include "engine/core/object.h"
#include "engine/system/textdevice.h"
#include "tools/ovsfile.h"
#include "tools/ovsfilesystem.h"
#include "tools/ovsfont.h"
#include "tools/ovssession.h"
#include "tools/ovsspriteset.h"

namespace ovssessionui {
// The message goes in as an argument, not as the format, so a percent sign in a path or a reason
// is printed as it stands.
void Log(FTextDevice::FORMAT level, const std::string& message) {
    FString text = FOvsFileSystem::ToWidePath(message);
    FtLogf(level, L"%s\n", static_cast<const wchar_t*>(text));
}

// Takes letters, digits and underscores, with no digit in front; an empty text is refused. The
// casts matter because isalnum and isdigit are undefined for a negative char, which a byte outside
// ASCII can be.
bool IsIdentifier(const std::string& text) {
    if (text.empty() || isdigit(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text) {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}
}  // namespace ovssessionui

// Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c", and "A=" gives
// an empty value. Both outputs are already written when the name is refused, so callers must go by
// the result.
bool FOvsSession::ParseDefine(const std::string& text, std::string& name, std::string& value) {
    size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    name = text.substr(0, equals);
    value = text.substr(equals + 1);
    return ovssessionui::IsIdentifier(name);
}

bool FOvsSession::GetEntryFile(const FOvsManifest::Entry& entry, const std::string& folder, std::string& file,
                               std::string& reason) const {
    std::string text = entry.File;
    {
        // ${NAME} in a file: the build passes the font folder and the folder
        // of the sounds it generates.
        std::string filled;
        // Scanning goes on in text and not in filled, so a "${" inside a define's value is copied
        // and not expanded again.
        size_t at = 0;
        for (;;) {
            size_t open = text.find("${", at);
            if (open == std::string::npos) break;
            size_t close = text.find('}', open + 2);
            if (close == std::string::npos) {
                reason = "\"" + text + "\" opens \"${\" without closing it";
                return false;
            }
            std::string name = text.substr(open + 2, close - open - 2);
            auto found = m_Defines.find(name);
            if (found == m_Defines.end()) {
                reason = "${" + name + "} is not defined (ovstool build --define " + name + "=VALUE)";
                return false;
            }
            // With X defined as fonts, "a/${X}/b.ttf" has open 2 and close 5: filled becomes
            // "a/fonts", at becomes 6, and the tail "/b.ttf" is added after the loop.
            filled += text.substr(at, open - at) + found->second;
            at = close + 1;
        }
        text = filled + text.substr(at);
    }
    std::filesystem::path path(text);
    // Tested after the defines are filled in, so a value holding an absolute path is not put under
    // folder.
    if (path.is_relative() && !folder.empty()) path = std::filesystem::path(folder) / path;
    file = path.string();
    return true;
}

// A kind that is neither of the two fonts is read as a sprite set. A warning is logged even when
// the build then fails.
bool FOvsSession::BuildUiEntry(const FOvsManifest::Entry& entry, const std::string& filePath, FObject* outer,
                               const FName& name, const FName& storageName,
                               const std::map<std::string, FObject*>& byPath, std::vector<FObject*>& made) {
    std::string warning, error;
    bool ok;
    if (entry.Kind == FOvsManifest::KIND_SPRITEFONT) {
        ok = FOvsFont::BuildSpriteFont(entry, filePath, outer, name, storageName, made, warning, error);
    } else if (entry.Kind == FOvsManifest::KIND_OUTLINEFONT) {
        ok = FOvsFont::BuildOutlineFont(entry, filePath, outer, name, storageName, made, warning, error);
    } else {
        std::vector<uint8_t> bytes;
        // Textures are found among the objects of the storage being written.
        FOvsSpriteSet::Resolver resolve = [&](const std::string& path, std::string& reason) -> FObject* {
            auto found = byPath.find(path);
            if (found == byPath.end()) {
                reason = "no earlier line of the manifest stores it";
                return nullptr;
            }
            // FOvsSpriteSet::Build releases each object it resolves, so it must get a reference of
            // its own here.
            found->second->AddRef();
            return found->second;
        };
        // Build runs only when the file could be read.
        ok = FOvsFile::ReadHostFile(filePath, bytes, error) &&
             FOvsSpriteSet::Build(filePath, std::string(bytes.begin(), bytes.end()), outer, name, storageName, resolve,
                                  made, error);
    }
    if (!warning.empty()) ovssessionui::Log(FTextDevice::FORMAT_WARNING, warning);
    if (!ok) ovssessionui::Log(FTextDevice::FORMAT_ERROR, error);
    return ok;
}
