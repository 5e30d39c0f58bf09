/*
 * Runs the commands of a tool that turns a manifest into a storage file and reads such files back
 * through the engine. RunCommand takes off the defines and RunGivenCommand checks the arguments; a
 * session then starts the engine in its constructor and stops it in its destructor, so sessions
 * must follow one another. Build guards the output path, loads the storages the manifest uses,
 * lets BuildImage make and serialize the objects in memory, and writes the file last. The reading
 * commands load objects and release each with the outers that came along. The session's log is
 * shared state: its context places a message, and its error count reveals failures that calls do
 * not return.
 */
#include "tools/ovssession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "engine/app/registration.h"
#include "engine/core/blob.h"
#include "engine/core/class.h"
#include "engine/core/codec.h"
#include "engine/core/codeczip.h"
#include "engine/core/export.h"
#include "engine/core/import.h"
#include "engine/core/storage.h"
#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/skeletalmodel.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/graphics/texture.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "engine/render/texturefilter.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/text.h"
#include "engine/ui/uielement.h"
#include "platform/os/os.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/tutorials/zbwiihelpmodedata.h"
#include "tools/ovsanimation.h"
#include "tools/ovsdescription.h"
#include "tools/ovsembed.h"
#include "engine/sound/sample.h"
#include "tools/ovseffect.h"
#include "tools/ovsarchive.h"
#include "tools/ovsfile.h"
#include "tools/ovsfont.h"
#include "tools/ovslayout.h"
#include "tools/ovsmanifest.h"
#include "tools/ovsmodel.h"
#include "tools/ovsmorph.h"
#include "tools/ovsresource.h"
#include "tools/ovspng.h"
#include "tools/ovsprocedural.h"
#include "tools/ovsshaderfile.h"
#include "tools/ovstexels.h"

namespace {
// The tool holds whole storages and their objects in memory: arenas larger
// than the console's let it handle any storage below 2 GiB.
const size_t kArenaSize = size_t(1) << 30;

// A host text for a log line.
FString Wide(const std::string& text) { return FOvsFileSystem::ToWidePath(text); }

// Goes through the engine's log, so it needs a live session; code that runs without one, such as
// Embed, prints to its error stream instead. The message is an argument of "%s" and never the
// format itself, since a path may hold a percent sign. The widened text has a name because the
// pointer passed on must stay valid during the call.
void LogError(const std::string& message) {
    FString text = Wide(message);
    FtLogf(FTextDevice::FORMAT_ERROR, L"%s\n", static_cast<const wchar_t*>(text));
}

// A number the manifest has no name for is printed in decimal, so an entry with an unknown
// language can still be listed and reported.
std::string LanguageText(uint32_t language) {
    const char* name = FOvsManifest::GetLanguageName(language);
    return name ? name : std::to_string(language);
}

// The object's own name: the path after its last ".".
std::string OwnName(const std::string& path) {
    // "a.b.c" gives "c"; a path without a dot, such as "a", is its own name.
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

// Decodes the stream of bytes through a codec of the storage's object codec
// and counts what it yields; false with a reason when the stream is damaged
// or ends before its end.
bool DecodedSize(FClass* codecClass, const uint8_t* bytes, uint64_t size, uint64_t& decoded, std::string& fault) {
    // Set before the first way out, so a caller that gets false still finds a defined count.
    decoded = 0;
    // The codec is a throwaway object without outer or name. This function holds its reference and
    // gives it back on both ways out; End is called only after Begin has succeeded.
    FObject* object = FObject::StaticConstructObject(codecClass, nullptr, FName::NONE, FName::NONE,
                                                     FObject::FLAG_TRANSIENT);
    FCodec* codec = static_cast<FCodec*>(object);
    if (!codec || !codec->Begin(FCodec::TYPE_DECODE, FStorage::CODEC_BUFFER)) {
        fault = "no codec";
        if (object) object->Release();
        return false;
    }
    uint8_t out[16384];
    // Counts the input already handed to the codec, while decoded counts the output. Input and
    // output move at different rates: one full input buffer may take several rounds to yield all
    // its output, and a round may use up input without yielding anything.
    uint64_t taken = 0;
    for (;;) {
        bool filled = false;
        // Position -1 marks an input buffer that may be refilled. With a capacity of 16384, for
        // example, a stream of 40000 bytes goes in as 16384, 16384 and 7232 bytes. After that n is
        // 0: the codec is told that nothing more came, and filled stays false.
        if (codec->GetPosition() == -1) {
            uint64_t left = size - taken;
            // The comparison is made in 64 bits before narrowing, so a large remainder is cut to
            // the capacity and not to its low 32 bits.
            uint32_t n = left < codec->GetCapacity() ? static_cast<uint32_t>(left) : codec->GetCapacity();
            if (n) FtMemCopy(codec->GetBuffer(), bytes + taken, n);
            codec->SetFilled(n);
            taken += n;
            filled = n > 0;
        }
        unsigned long produced = codec->ProcessBuffer(out, sizeof out);
        // The codec has used its input up once the position reaches the buffer's size. It is then
        // set to -1 by hand, which is what makes the next round refill. The test for a position of
        // 0 or more comes first because -1 cast to unsigned would pass as a huge position.
        bool consumed = codec->GetPosition() >= 0 && static_cast<uint32_t>(codec->GetPosition()) >= codec->GetBufferSize();
        if (consumed) codec->SetPosition(-1);
        // No output is not yet the end: a codec may swallow a whole buffer before it can yield a
        // byte. The loop goes on only if this round brought new input, all of it was used and the
        // stream is not broken. As each such round takes input from a finite stream, the loop must
        // end.
        if (produced == 0) {
            if (consumed && filled && !codec->IsBroken()) continue;
            break;
        }
        decoded += produced;
    }
    bool ok = true;
    // The loop ends the same way for a finished, a damaged and a truncated stream, so they are
    // told apart here. Damage is asked for first because it is the more exact reason. The test for
    // an early end applies to the zlib codec alone, whose result of 1 is zlib's Z_STREAM_END; a
    // raw stream carries no end mark to look for.
    if (codec->IsBroken()) {
        fault = "its compressed data are damaged";
        ok = false;
    } else if (codecClass == FCodecZip::StaticGetClass() &&
               static_cast<FCodecZip*>(codec)->GetResult() != 1 /* the stream's end */) {
        fault = "its compressed data end early";
        ok = false;
    }
    codec->End();
    object->Release();
    return ok;
}

// The objects alive now.
std::set<FObject*> LiveObjects() {
    // A snapshot for ReleaseLoadedOuters. It must be taken before the load, or the outers the load
    // brings in would count as old and stay alive. It walks the whole object table, which suits
    // commands that load one object; LoadedOuters serves those that load many.
    std::set<FObject*> objects;
    for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
        // A slot of the table may be empty, so null is skipped.
        if (FObject* object = FObject::StaticGetObject(i)) objects.insert(object);
    }
    return objects;
}

// The object's outers, innermost first.
std::vector<FObject*> OuterChain(FObject* object) {
    // The object itself is not in the list. Callers must collect it before they release the
    // object, as the chain is reached through the object's own outer pointer.
    std::vector<FObject*> outers;
    for (FObject* outer = object->GetOuter(); outer; outer = outer->GetOuter()) outers.push_back(outer);
    return outers;
}

// Loading an object keeps the outers it loaded alive, each on the reference
// it was made with; once the tool is done with the object, the outers that
// were not alive before it was loaded are let go, innermost first.
void ReleaseLoadedOuters(const std::vector<FObject*>& outers, const std::set<FObject*>& before) {
    for (FObject* outer : outers) {
        // An outer found in before belongs to someone else, so releasing it would take away a
        // reference this load did not add. The list runs from the innermost outwards, which lets
        // go of an inner object before the one that contains it.
        if (!before.count(outer)) outer->Release();
    }
}

// True when both paths name one existing file (through links, ".." or another spelling).
bool SameFile(const std::string& a, const std::string& b) {
    // The form with an error code does not throw. A path that cannot be resolved, such as an
    // output still to be written, gives false, so a new output never counts as one of its own
    // inputs. SameOutput covers two outputs that do not exist yet.
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

// False, with the reason logged once, when the file cannot be read: the
// engine's storage reader would otherwise say so twice more in its own words.
bool CheckReadable(const std::string& path) {
    std::string error;
    // The file is opened only to learn whether it can be, and closed at once; the engine opens it
    // again by its path.
    int fd = FOvsFile::OpenHostFile(path, error);
    if (fd < 0) {
        LogError(error);
        return false;
    }
    close(fd);
    return true;
}

// The language of each path's first entry: outers have one entry, and the
// object already loaded for one is found in that language.
std::unordered_map<std::string, uint32_t> PathLanguages(FStorage* storage) {
    std::unordered_map<std::string, uint32_t> languages;
    for (int i = 0; i < storage->GetObjectCount(); i++) {
        const FStorage::ObjectInfo& info = storage->GetObjectInfo(i);
        // emplace leaves an existing key alone, which is how the first entry wins: a path stored
        // in languages 0 and then 2 maps to 0.
        languages.emplace(storage->GetPath(static_cast<int>(info.PathIndex)), info.Language);
    }
    return languages;
}

// The outers of the object at path that are loaded now, found through their
// paths (as the loader finds them), so that a load costs the length of its
// path and not the number of objects alive.
std::set<FObject*> LoadedOuters(FStorage* storage, const std::string& path,
                                const std::unordered_map<std::string, uint32_t>& languages) {
    std::set<FObject*> loaded;
    FObject* outer = nullptr;
    // Walks the path from the outermost name inwards, each find looking inside the outer found
    // before it. For "a.b.c" it looks up "a" with no outer, then "b" under "a"; "c" is the object
    // itself and is not looked up.
    for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) {
        std::string outerPath = path.substr(0, dot);
        auto language = languages.find(outerPath);
        // Once one outer is unknown or not loaded, the deeper ones cannot be looked up, as the
        // search needs the outer as its starting point. What was found so far is returned.
        if (language == languages.end()) break;
        FName name(OwnName(outerPath).c_str());
        outer = FObject::StaticFindObject(FObject::StaticGetClass(), outer, name, storage->GetName(), 0,
                                          static_cast<int32_t>(language->second));
        if (!outer) break;
        loaded.insert(outer);
    }
    return loaded;
}

// Reads the files of a command from the disc once (the storage reader opens
// its file again for each object).
class ReadOnce {
public:
    // Ties the read cache to a scope, so that it ends on an early return as well. Copying is ruled
    // out because each copy would end the cache once more. The file system is held by reference
    // and must outlive this object.
    explicit ReadOnce(FOvsFileSystem& files) : m_Files(files) { m_Files.BeginReadCache(); }
    ~ReadOnce() { m_Files.EndReadCache(); }
    ReadOnce(const ReadOnce&) = delete;
    ReadOnce& operator=(const ReadOnce&) = delete;

private:
    FOvsFileSystem& m_Files;
};

// False, logged, when the output would replace the storage it comes from.
bool CheckOutput(const std::string& storagePath, const std::string& outPath) {
    // Called before anything is loaded. A path that does not exist yet is not the same file, so
    // new outputs pass.
    if (!SameFile(storagePath, outPath)) return true;
    LogError("the output " + outPath + " is the storage it is taken from; nothing is written");
    return false;
}

// The extensions the exporters write an object of the class to: "dds", "tga".
std::string ExportExtensions(FClass* objectClass) {
    // Serves the message Export gives when no exporter took the object. The result is quoted and
    // ready to print; it is empty when no exporter names this class.
    std::string list;
    FTArray<FClass*> exporters;
    FObject::StaticGetDerivedClasses(FExport::StaticGetClass(), exporters);
    for (int i = 0; i < exporters.GetCount(); i++) {
        // An exporter tells its class and extensions only through an instance, so one is made of
        // each class derived from FExport and released after the question. A class that yields no
        // instance is passed over.
        FObject* made =
            FObject::StaticConstructObject(exporters[i], nullptr, FName::NONE, FName::NONE, FObject::FLAG_TRANSIENT);
        if (!made) continue;
        FExport* exporter = static_cast<FExport*>(made);
        // The classes must be identical. An exporter registered for a base class of the object is
        // not listed.
        if (exporter->GetExportClass() == objectClass) {
            for (unsigned int e = 0; e < exporter->GetExtensionCount(); e++) {
                const wchar_t* extension = exporter->GetExtension(e);
                if (!extension) continue;
                std::string text;
                // The extension is narrowed by keeping the low byte of each character, which is
                // exact for plain ASCII extensions.
                for (const wchar_t* c = extension; *c; c++) text += static_cast<char>(*c & 0xFF);
                list += (list.empty() ? "\"" : ", \"") + text + "\"";
            }
        }
        made->Release();
    }
    return list;
}

// Relies on the DXT formats having consecutive values from FORMAT_DXT1 to FORMAT_DXT5; a format
// placed between them would count as DXT.
bool IsDxtFormat(uint32_t format) { return format >= FTexture::FORMAT_DXT1 && format <= FTexture::FORMAT_DXT5; }

// Gives the texture the manifest's level count: level 0 of each face kept,
// the levels below resampled from it with the triangle filter.
void RebuildLevels(FTexture* texture, uint32_t levels) {
    // These values are read up front because Init is called on the same texture further down and
    // takes them as its arguments.
    uint32_t width = texture->GetWidth(), height = texture->GetHeight(), format = texture->GetFormat();
    // The bytes of level 0 of one face in the current format. ShapeTexture may have changed the
    // format just before, so this must not be computed earlier.
    uint64_t size = FTexture::StaticGetSize(format, FTexture::StaticGetLevelSide(width, 0),
                                            FTexture::StaticGetLevelSide(height, 0));
    // Init sets the texture up again with another level count, so level 0 of every face is copied
    // out first and put back afterwards: one copy for a flat texture, six for a cube. A face
    // without pixels is kept as an empty entry, so that the index still matches its face.
    std::vector<std::vector<uint8_t>> faces;
    for (uint32_t face = 0; face < texture->GetFaceCount(); face++) {
        const uint8_t* pixels = texture->GetPixels(face, 0);
        faces.push_back(pixels ? std::vector<uint8_t>(pixels, pixels + size) : std::vector<uint8_t>());
    }
    if (!texture->Init(texture->GetType(), format, width, height, texture->GetTextureFlags(), levels, 0)) return;
    for (uint32_t face = 0; face < faces.size(); face++) {
        uint8_t* pixels = texture->GetPixels(face, 0);
        // Skips a face that had no pixels before or has none now; the size test also keeps the
        // copy from reading past a shorter buffer.
        if (pixels && faces[face].size() == size) {
            FtMemCopy(pixels, faces[face].data(), static_cast<unsigned long>(size));
        }
    }
    // Comes last, since the lower levels are derived from the level 0 just put back.
    texture->BuildMipLevels(FTextureFilter::FILTER_TRIANGLE, 0);
}

// The manifest's options applied to an imported texture. DXT blocks are
// converted before the levels are built, so each level is resampled from
// decoded pixels once; other formats are converted after, so that a
// conversion to DXT codes every level from full pixels.
bool IsPowerOfTwo(uint32_t n) { return n && (n & (n - 1)) == 0; }

// False with a reason when the picture is too large for the tool or its sides
// do not suit the format it is to be stored in: block formats code whole
// power-of-two sides.
bool CheckTextureSize(const FTexture* texture, uint32_t format, std::string& reason) {
    // The format passed in is the one the texture will end up in, not necessarily the one it has
    // now, so a picture is refused before ShapeTexture spends any work on it.
    uint32_t width = texture->GetWidth(), height = texture->GetHeight();
    std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width > FOvsPng::kMaxSide || height > FOvsPng::kMaxSide) {
        reason = "the picture is " + size + "; a side has at most " + std::to_string(FOvsPng::kMaxSide) + " pixels";
        return false;
    }
    // A power of two has a single bit set, so n & (n - 1) is 0: 8 & 7 is 0, while 12 & 11 is 8. A
    // picture of 300 x 256 is thus refused for DXT1 but accepted for a format without blocks. Zero
    // is refused as well, through the first half of IsPowerOfTwo.
    if (IsDxtFormat(format) && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))) {
        reason = "the picture is " + size + "; " + FTexture::StaticGetFormatName(format) +
                 " needs sides that are powers of two";
        return false;
    }
    return true;
}

// Changes the texture in place and compares only the final format with the one asked for.
// RebuildLevels returns nothing, so a caller that must know about the level count has to watch the
// log's error count too, as the texture import does.
bool ShapeTexture(FTexture* texture, const FOvsManifest::Entry& entry) {
    // Looks at the format the texture has now, not at the target. A DXT source with another format
    // asked for is converted and then resampled; an uncompressed source with DXT asked for is
    // resampled and then converted. Without a format in the manifest neither conversion runs.
    bool convertFirst = entry.HasFormat && IsDxtFormat(texture->GetFormat());
    if (convertFirst) texture->SetFormat(entry.Format);
    if (entry.HasMips) RebuildLevels(texture, entry.Mips);
    if (entry.HasFormat && !convertFirst) texture->SetFormat(entry.Format);
    return !entry.HasFormat || texture->GetFormat() == entry.Format;
}

bool EndsWith(const std::string& text, const char* end) {
    // The length is compared first because the pointer would otherwise start before the text for a
    // name shorter than the ending. Case is ignored: "A.PNG" ends with ".png".
    size_t n = strlen(end);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

// One line about what an object is: a texture's size, format and levels, a
// mesh's vertices, indices and channels, a model's parts, shapes and tags;
// empty for other classes.
std::string Summary(FObject* object) {
    // Holds the parts of a line that have a bounded length; snprintf cuts whatever does not fit.
    char line[256];
    // The font and description classes are asked first, each through its own helper, where an
    // empty answer means that the object is none of theirs. The class tests further down then run
    // in turn and the first match returns.
    std::string described = FOvsFont::Summary(object);
    if (!described.empty()) return described;
    described = FOvsDescription::Summary(object);
    if (!described.empty()) return described;
    if (object->IsKindOf(FSample::StaticGetClass())) {
        FSample* s = static_cast<FSample*>(object);
        const char* format = s->Format == FSample::FORMAT_PCM ? "PCM" : s->Format == FSample::FORMAT_OGG ? "OGG" : "unknown";
        snprintf(line, sizeof line, "%u channels, %u Hz, %u bits, %s, %u bytes of data, %u of PCM", s->Channels,
                 s->Frequency, s->BitsPerSample, format, s->DataSize, s->PCMSize);
        return line;
    }
    if (object->IsKindOf(FTexture::StaticGetClass())) {
        FTexture* t = static_cast<FTexture*>(object);
        const char* format = FTexture::StaticGetFormatName(t->GetFormat());
        snprintf(line, sizeof line, "%s%u x %u %s, %u mips", t->GetType() == FTexture::TYPE_CUBE ? "cube " : "",
                 t->GetWidth(), t->GetHeight(), format ? format : "?", t->GetMipLevelCount());
        return line;
    }
    if (object->IsKindOf(FMesh::StaticGetClass())) {
        FMesh* mesh = static_cast<FMesh*>(object);
        std::string channels;
        const char* const usages[] = {"",      "position", "normal",  "binormal", "tangent",
                                      "color", "texcoord", "weights", "indices"};
        for (int i = 0; i < mesh->GetChannelCount(); i++) {
            // A channel is named by its first attribute alone. Usage 0 stands for a missing
            // attribute as well, and both it and a usage beyond the table are printed as "other",
            // so the table is not read out of bounds.
            FMesh::Attribute* attribute = mesh->GetChannel(i)->GetAttributes();
            uint32_t usage = attribute ? attribute->GetUsage() : 0;
            channels += ' ';
            channels += usage < sizeof usages / sizeof usages[0] && usage ? usages[usage] : "other";
        }
        // The index count is derived from triangles: 12 faces are printed as 36 indices.
        snprintf(line, sizeof line, "%u vertices, %u indices, channels:%s", mesh->GetVertexCount(),
                 mesh->GetFaceCount() * 3, channels.empty() ? " none" : channels.c_str());
        return line;
    }
    if (object->IsKindOf(FModel::StaticGetClass())) {
        FModel* model = static_cast<FModel*>(object);
        int parts = 0;
        // Parts are added up over all detail levels, so a model with 3 parts in each of 2 levels
        // shows 6.
        for (int level = 0; level < model->GetLevelCount(); level++) parts += model->GetPartCount(level);
        int shapes = 0;
        std::string bones;
        // Shapes come from different places: a simple model has one geometry at most, while a
        // skeletal model has one for each body of its physics setup. A model of another class
        // shows 0 shapes and no bones.
        if (object->IsKindOf(FSimpleModel::StaticGetClass())) {
            FGeometry* geometry = static_cast<FSimpleModel*>(model)->GetGeometry();
            shapes = geometry ? geometry->GetShapeCount() : 0;
        } else if (object->IsKindOf(FSkeletalModel::StaticGetClass())) {
            FSkeletalModel* skeletal = static_cast<FSkeletalModel*>(model);
            FSkeleton* skeleton = skeletal->GetSkeleton();
            // A missing skeleton counts as 0 bones. The range test on each body's bone then fails
            // before the skeleton is used, so the null pointer is not followed.
            int count = skeleton ? skeleton->GetBoneCount() : 0;
            bones = ", " + std::to_string(count) + " bones";
            // Each body by its bone, in body order: the parts address body i as bone i's.
            if (FPhysicsSetup* setup = skeletal->GetPhysicsSetup()) {
                std::string bodies;
                for (int i = 0; i < setup->GetBodyCount(); i++) {
                    shapes += setup->GetGeometry(i) ? setup->GetGeometry(i)->GetShapeCount() : 0;
                    const int bone = setup->GetBoneIndex(i);
                    bodies += i ? ", " : "";
                    // An index outside the skeleton is printed with its number, for example "no
                    // bone (-1)", so that a wrong setup shows in the listing and does not stop it.
                    if (bone >= 0 && bone < count && skeleton->GetBone(bone)) {
                        bodies += static_cast<const char*>(skeleton->GetBone(bone)->GetName());
                    } else {
                        bodies += "no bone (" + std::to_string(bone) + ")";
                    }
                }
                if (setup->GetBodyCount() > 0) bones += ", bodies on bones " + bodies;
            }
        }
        // The bones are appended outside the fixed buffer because their names have no bounded
        // length and would be cut there.
        snprintf(line, sizeof line, "%d parts, %d shapes, %d tags", parts, shapes, model->GetTagCount());
        return line + bones;
    }
    return std::string();
}

// A text as its file form: the mark FF FE, then each character as a 16-bit
// little-endian unit.
std::vector<uint8_t> TextFileBytes(FText* text) {
    // "A" becomes FF FE 41 00, and an empty text is the two mark bytes alone. The bytes are taken
    // by shifting, so the result does not depend on the width of the host's wchar_t or on its byte
    // order.
    const FString& string = *text;
    const wchar_t* characters = string;
    unsigned long length = string.GetLength();
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (unsigned long i = 0; i < length; i++) {
        uint32_t unit = static_cast<uint32_t>(characters[i]);
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>((unit >> 8) & 0xFF));
    }
    return bytes;
}
}  // namespace

namespace {
// The stream is a parameter because help that was asked for is a result and goes to the output,
// while help after wrong arguments belongs with the errors. The list of languages comes from the
// manifest's own table, so the two cannot drift apart.
void Usage(FILE* out) {
    fprintf(out,
            "usage: ovstool COMMAND ARGUMENTS...\n"
            "Writes, lists, extracts and exports storage files (\"ovs\") through the engine.\n"
            "Exit status: 0 done, 1 failed (the reason is on stderr), 2 wrong arguments.\n"
            "  ovstool build [--define NAME=VALUE]... MANIFEST OUT [MANIFEST OUT]...\n"
            "                                             write the storage the manifest describes\n"
            "                                             (never over the manifest or a file it names);\n"
            "                                             ${NAME} in a file it names is VALUE; more\n"
            "                                             pairs are built in turn, each as on its own\n"
            "  ovstool list FILE                          print the header and one line per object\n"
            "  ovstool check FILE...                      load every object through the engine; fail\n"
            "                                             when one cannot be loaded; more storages are\n"
            "                                             checked in turn, each as on its own\n"
            "  ovstool extract FILE PATH OUT [LANGUAGE]   write one object: a blob's bytes, a text as\n"
            "                                             UTF-16LE (default: the path's only entry or\n"
            "                                             its neutral one)\n"
            "  ovstool export FILE PATH OUT               write one object with the engine's exporter\n"
            "                                             for OUT's extension\n"
            "  ovstool embed IN OUT.cpp SYMBOL            write IN's bytes as a C++ array SYMBOL[] and\n"
            "                                             SYMBOLSize\n"
            "  ovstool --help                             print this help and exit (also -h)\n"
            "  ovstool --version                          print the engine's version and exit\n"
            "LANGUAGE: %s.\n",
            FOvsManifest::GetLanguageList().c_str());
}

// Needs no engine, so no session is started and messages go straight to the error stream. The
// checks run from cheap to costly, and the output is touched only after the input has been read
// and converted.
int Embed(const std::string& in, const std::string& out, const std::string& symbol, FILE* errors) {
    if (SameFile(in, out)) {
        fprintf(errors, "ovstool: the output %s is the input file; nothing is written\n", out.c_str());
        return 1;
    }
    if (!FOvsEmbed::IsSymbol(symbol)) {
        fprintf(errors, "ovstool: \"%s\" is not a C++ identifier\n", symbol.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!FOvsFile::ReadHostFile(in, bytes, error)) {
        fprintf(errors, "ovstool: %s\n", error.c_str());
        return 1;
    }
    size_t slash = in.rfind('/');
    // Only the file's own name goes into the generated source: "data/a.bin" is passed on as
    // "a.bin". The text is therefore the same whichever folder the tool was pointed at.
    std::string source = FOvsEmbed::MakeSource(bytes, symbol, slash == std::string::npos ? in : in.substr(slash + 1));
    if (!FOvsFile::WriteHostFile(out, source.data(), source.size(), error)) {
        fprintf(errors, "ovstool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The argument count each command takes, at least and at most.
struct Command {
    const char* Name;
    size_t Least;
    size_t Most;
};
const Command kCommands[] = {{"build", 2, SIZE_MAX}, {"list", 1, 1},     {"check", 1, SIZE_MAX},
                             {"extract", 3, 4},      {"export", 3, 3}, {"embed", 3, 3}};

// True when both paths name one file: an existing one however the path
// spells it, or one still to be written by the same absolute path.
bool SameOutput(const std::string& a, const std::string& b) {
    // Handles existing files, links included. What follows is for outputs still to be written and
    // compares text alone: "x/../a.ovs" and "a.ovs" become the same absolute path, but links are
    // not followed there.
    if (SameFile(a, b)) return true;
    std::error_code ec;
    std::filesystem::path first = std::filesystem::absolute(a, ec).lexically_normal();
    if (ec) return false;
    std::filesystem::path second = std::filesystem::absolute(b, ec).lexically_normal();
    return !ec && first == second;
}

// build's pairs of MANIFEST OUT, each in a session of its own (so a storage is
// written exactly as a run of its own would write it), in the order given;
// the first that fails ends the command. No output may be named twice, nor
// be another pair's manifest: nothing is built then.
int BuildPairs(const std::vector<std::string>& args, const std::map<std::string, std::string>& defines,
               FILE* errors) {
    // args[0] is the command, so manifests sit at odd places with their outputs right after them.
    // args[i + 1] exists because RunGivenCommand has refused an odd count. All pairs are compared
    // before the first is built, so a clash leaves every file as it was.
    for (size_t i = 1; i < args.size(); i += 2) {
        for (size_t j = 1; j < args.size(); j += 2) {
            // Two outputs clash in either order, so each couple is compared once, with j > i.
            if (j > i && SameOutput(args[i + 1], args[j + 1])) {
                fprintf(errors, "ovstool: the output %s is named twice; nothing is written\n", args[i + 1].c_str());
                return 1;
            }
            // An output against a manifest is not symmetric and needs both orders. For M1 O1 M2 O2
            // this compares O1 with M2 and then O2 with M1. A pair's own manifest is left to
            // Build, which makes that test itself.
            if (j != i && SameOutput(args[i + 1], args[j])) {
                fprintf(errors, "ovstool: the output %s is the manifest %s; nothing is written\n",
                        args[i + 1].c_str(), args[j].c_str());
                return 1;
            }
        }
    }
    for (size_t i = 1; i < args.size(); i += 2) {
        // The session lives inside the loop, so the engine is shut down before the next pair
        // starts it again. Outputs of earlier pairs stay written when a later one fails.
        FOvsSession session(errors);
        session.SetDefines(defines);
        if (session.Build(args[i], args[i + 1]) != 0) return 1;
    }
    return 0;
}

// check's storages, each in a session of its own (as a run of its own would
// check it), in the order given; every one is checked, and the command fails
// when one did.
int CheckEach(const std::vector<std::string>& args, FILE* out, FILE* errors) {
    int failed = 0;
    for (size_t i = 1; i < args.size(); i++) {
        FOvsSession session(errors);
        if (session.Check(args[i], out) != 0) failed++;
        // Puts this storage's line out before the next session starts, so results show up one by
        // one during a long run.
        fflush(out);
    }
    return failed ? 1 : 0;
}
}  // namespace

int FOvsSession::RunCommand(const std::vector<std::string>& args, FILE* out, FILE* errors) {
    // Counts only as the sole argument. Together with other arguments these words are treated as a
    // command name and refused.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(out);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        fprintf(out, "ovstool: %s\n", FtGetVersionText());
        return 0;
    }
    // build's defines come before its manifest.
    std::vector<std::string> given = args;
    std::map<std::string, std::string> defines;
    bool badDefine = false;
    // Each round looks at the word right after "build", so defines are recognised only before the
    // manifest; a later "--define" is counted as an ordinary argument. The loop ends at the first
    // word that is not "--define" or at the first bad define.
    while (!badDefine && given.size() > 1 && given[0] == "build" && given[1] == "--define") {
        std::string name, value;
        // The size is tested first: when "--define" is the last word there is no given[2] to
        // parse.
        if (given.size() < 3 || !ParseDefine(given[2], name, value)) {
            fprintf(errors, "ovstool: \"--define\" takes NAME=VALUE, NAME a C identifier\n");
            // emplace refuses a name it already holds, so a second definition is an error even
            // when both values are equal.
            badDefine = true;
        } else if (!defines.emplace(name, value).second) {
            fprintf(errors, "ovstool: \"%s\" is defined twice\n", name.c_str());
            badDefine = true;
        } else {
            // Removes the option and its value and leaves "build" at the front: build --define A=1
            // M O becomes build M O, ready for the next round.
            given.erase(given.begin() + 1, given.begin() + 3);
        }
    }
    if (badDefine) {
        Usage(errors);
        return 2;
    }
    return RunGivenCommand(given, defines, out, errors);
}

int FOvsSession::RunGivenCommand(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& defines, FILE* out, FILE* errors) {
    // Doubles as the verdict on the arguments. It is null when no command matched and is set back
    // to null when a later test fails, so a single place prints the usage and returns 2.
    const Command* command = nullptr;
    for (const Command& known : kCommands) {
        if (!args.empty() && args[0] == known.Name) command = &known;
    }
    size_t count = args.empty() ? 0 : args.size() - 1;
    if (args.empty()) {
        fputs("ovstool: no command given\n", errors);
    } else if (!command) {
        fprintf(errors, "ovstool: unknown command \"%s\"\n", args[0].c_str());
    } else if (count < command->Least || count > command->Most || (args[0] == "build" && count % 2 != 0)) {
        fprintf(errors, "ovstool: wrong number of arguments for \"%s\"\n", command->Name);
        command = nullptr;
    } else if (args[0] == "extract" && count == 4) {
        uint32_t language = 0;
        // The language is parsed here only to be judged; LoadEntry parses it again for its value.
        // Testing it before a session starts makes a misspelt language a wrong argument with
        // status 2 and not a failed command with status 1.
        if (!FOvsManifest::ParseLanguage(args[4], language)) {
            fprintf(errors, "ovstool: \"%s\" is no language (%s)\n", args[4].c_str(),
                    FOvsManifest::GetLanguageList().c_str());
            command = nullptr;
        }
    }
    if (!command) {
        Usage(errors);
        return 2;
    }
    // These three are handled before the session below is made: embed needs none, and the other
    // two start one for each storage, which must not overlap with a session of this function.
    if (args[0] == "embed") return Embed(args[1], args[2], args[3], errors);
    if (args[0] == "build") return BuildPairs(args, defines, errors);
    if (args[0] == "check") return CheckEach(args, out, errors);
    FOvsSession session(errors);
    session.SetDefines(defines);
    if (args[0] == "list") {
        int result = session.List(args[1], out);
        fflush(out);
        return result;
    }
    // The order changes here: the command line has OUT before the optional LANGUAGE, while Extract
    // takes the language before the output path. An empty language lets LoadEntry choose the
    // entry.
    if (args[0] == "extract") return session.Extract(args[1], args[2], count == 4 ? args[4] : std::string(), args[3]);
    return session.Export(args[1], args[2], args[3]);
}

// The engine's state is global, so one session at a time may exist. The arenas are sized before
// the engine starts, and the engine keeps working with the addresses of m_Log and m_FileSystem,
// which are members and so last until the destructor's body is done.
FOvsSession::FOvsSession(FILE* errors) : m_Log(errors) {
    OSSetArenaSizes(kArenaSize, kArenaSize);
    int familyCount = 0;
    // Fills familyCount as well, so it has to run before FtInit is given both.
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(L"ovstool", nullptr, &m_Log, &m_FileSystem, nullptr, families, familyCount);
    // The game's part descriptions are written and loaded by the tool too,
    // with the demonstration data they name.
    ZBWiiPartDescription::StaticGetClass();
    ZBWiiHelpModeData::StaticGetClass();
    FStorage::StaticSetFileSource(&m_FileSystem);
}

// Takes the constructor's steps back. The storages go first, while the game classes their objects
// may belong to are still registered and the file source is still set. The classes then leave in
// the reverse order of their arrival, and the engine stops last. The log and file system members
// are destroyed only after this body.
FOvsSession::~FOvsSession() {
    FStorage::StaticExit();
    ZBWiiHelpModeData::StaticUnregisterClass();
    ZBWiiPartDescription::StaticUnregisterClass();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
}

// Returns the command's exit status, 0 or 1, and logs the reason for a failure. Nothing is written
// until the whole image exists, so an error in the manifest or in a file it names leaves an
// existing output as it was.
int FOvsSession::Build(const std::string& manifestPath, const std::string& outPath) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!FOvsFile::ReadHostFile(manifestPath, bytes, error)) {
        LogError(error);
        return 1;
    }
    FOvsManifest manifest;
    std::vector<std::string> errors;
    // The parser collects its errors, so they are all reported in one run.
    if (!manifest.Parse(std::string(bytes.begin(), bytes.end()), errors)) {
        for (const std::string& message : errors) LogError(manifestPath + ": " + message);
        return 1;
    }
    // The output never replaces what it is made from.
    if (SameFile(outPath, manifestPath)) {
        LogError(manifestPath + ": the output " + outPath + " is the manifest itself; nothing is written");
        return 1;
    }
    // The folder against which GetEntryFile resolves the files of the entries. BuildImage derives
    // it from the manifest's path in the same way, so both see the same files.
    std::string folder = std::filesystem::path(manifestPath).parent_path().string();
    for (const FOvsManifest::Entry& entry : manifest.GetEntries()) {
        std::string file, reason;
        if (!GetEntryFile(entry, folder, file, reason)) {
            LogError(manifestPath + ": line " + std::to_string(entry.Line) + ": " + reason);
            return 1;
        }
        if (SameFile(outPath, file)) {
            LogError(manifestPath + ": line " + std::to_string(entry.Line) + ": the output " + outPath +
                     " is the file this line names; nothing is written");
            return 1;
        }
        // An archive entry names a folder, so comparing it with the output as one file finds
        // nothing when the output lies inside. Such an output would become part of what a later
        // build packs.
        if (entry.Kind == FOvsManifest::KIND_ARCHIVE && FOvsArchive::StaticIsInside(outPath, file)) {
            LogError(manifestPath + ": line " + std::to_string(entry.Line) + ": the output " + outPath +
                     " lies in the folder this line packs; nothing is written");
            return 1;
        }
    }
    // The storages descriptions may refer to, found from the output's folder.
    std::string outFolder = std::filesystem::path(outPath).parent_path().string();
    for (const FOvsManifest::Use& use : manifest.GetUses()) {
        std::filesystem::path file(use.File);
        // A relative name is joined to the folder of the output, not of the manifest: with the
        // output "out/a.ovs", the use "b.ovs" is "out/b.ovs". When the output has no folder part
        // the name stays as it is, relative to the working directory.
        if (file.is_relative() && !outFolder.empty()) file = std::filesystem::path(outFolder) / file;
        std::string where = manifestPath + ": line " + std::to_string(use.Line) + ": ";
        if (SameFile(outPath, file.string())) {
            LogError(where + "the output " + outPath + " is the storage this line uses; nothing is written");
            return 1;
        }
        // Set only now, after the test above, whose message already carries the place in its own
        // text. From here on the log adds it, to the engine's messages about the load too. It is
        // cleared before the loop goes on or returns.
        m_Log.SetContext(where);
        FString wideFile = Wide(file.string());
        // The file is tried first, so an unreadable one is reported in the tool's words and the
        // engine is not asked to load it.
        FStorage* used = CheckReadable(file.string()) ? FStorage::StaticLoadStorage(wideFile, 0, 0) : nullptr;
        if (!used) {
            LogError(file.string() + ": the storage cannot be used");
        } else if (used->GetName() == FName(manifest.GetStorageName().c_str())) {
            // Storages are known by name: the one being written cannot also be one it uses.
            LogError(file.string() + ": the storage has the name of the one being written");
            // Only marks the failure, so that the context is cleared before the return; the
            // storage is not released by this.
            used = nullptr;
        }
        m_Log.SetContext(std::string());
        if (!used) return 1;
    }
    std::vector<uint8_t> image;
    if (!BuildImage(manifest, manifestPath, image)) {
        LogError(manifestPath + ": the storage is not written");
        return 1;
    }
    if (!FOvsFile::WriteHostFile(outPath, image.data(), image.size(), error)) {
        LogError(error);
        return 1;
    }
    return 0;
}

// Makes an object for each entry in manifest order, adds it to a new storage and saves that into
// image. After the storage is created, failures leave the loop by break and not by return, because
// the end of the method must clear the log's context and release every object made so far. On
// false, image stays empty.
bool FOvsSession::BuildImage(const FOvsManifest& manifest, const std::string& manifestPath,
                             std::vector<uint8_t>& image) {
    image.clear();
    std::string folder = std::filesystem::path(manifestPath).parent_path().string();
    FName storageName(manifest.GetStorageName().c_str());
    // NONE means "no name" to the engine, so a storage with it could not be found by name or told
    // apart from others.
    if (storageName == FName::NONE) {
        LogError(manifestPath + ": the storage name \"" + manifest.GetStorageName() + "\" cannot be used");
        return false;
    }
    // The reference held here is given back at the end, on success and on failure alike.
    FStorage* storage = new (nullptr, storageName, FName::NONE, 0) FStorage();
    storage->SetBigEndian(manifest.IsBigEndian() ? 1 : 0);
    FClass* raw = FCodecRaw::StaticGetClass();
    FClass* zip = FCodecZip::StaticGetClass();
    // Table and objects have a codec each, so one may be compressed without the other. A choice
    // other than zlib falls back to raw.
    storage->SetCodecs(manifest.GetTableCodec() == FOvsManifest::CODEC_ZLIB ? zip : raw,
                       manifest.GetObjectCodec() == FOvsManifest::CODEC_ZLIB ? zip : raw);

    // Every object made, in order, released newest first (inner objects before their outers).
    std::vector<FObject*> objects;
    // Maps a path to the first object made for it. It supplies the outers of later entries,
    // answers references into the storage being built, and finds an inner object that would take a
    // path already in use. It holds no references of its own; the objects list does.
    std::map<std::string, FObject*> byPath;
    bool ok = true;
    for (const FOvsManifest::Entry& entry : manifest.GetEntries()) {
        // Every message about the entry, the engine's own included, says where it is.
        m_Log.SetContext(manifestPath + ": line " + std::to_string(entry.Line) + ": ");
        std::string filePath, fileReason;
        if (!GetEntryFile(entry, folder, filePath, fileReason)) {
            LogError(fileReason);
            ok = false;
            break;
        }
        const bool ui = entry.Kind == FOvsManifest::KIND_SPRITEFONT || entry.Kind == FOvsManifest::KIND_OUTLINEFONT ||
                        entry.Kind == FOvsManifest::KIND_SPRITESET;
        // The importers would take a missing file for one of a wrong kind.
        bool imported = entry.Kind == FOvsManifest::KIND_TEXT || entry.Kind == FOvsManifest::KIND_TEXTURE ||
                        entry.Kind == FOvsManifest::KIND_MESH || entry.Kind == FOvsManifest::KIND_MODEL ||
                        entry.Kind == FOvsManifest::KIND_SAMPLE || entry.Kind == FOvsManifest::KIND_EFFECT ||
                        entry.Kind == FOvsManifest::KIND_OBJECT || entry.Kind == FOvsManifest::KIND_LAYOUT ||
                        entry.Kind == FOvsManifest::KIND_TEMPLATE || entry.Kind == FOvsManifest::KIND_RUMBLE ||
                        entry.Kind == FOvsManifest::KIND_MATERIAL || entry.Kind == FOvsManifest::KIND_OUTLINE ||
                        entry.Kind == FOvsManifest::KIND_SHADER || entry.Kind == FOvsManifest::KIND_DESCRIPTION ||
                        entry.Kind == FOvsManifest::KIND_MORPHANIMATION ||
                        entry.Kind == FOvsManifest::KIND_ANIMATION || entry.Kind == FOvsManifest::KIND_BITMAPFONT ||
                        ui;
        // An archive is left out because its path is a folder. The plain reads at the end of the
        // chain give their own reason when the file is missing.
        if (imported && !CheckReadable(filePath)) {
            ok = false;
            break;
        }

        FObject* outer = nullptr;
        // The entry "a.b.c" is made with the name "c" inside the object stored for "a.b", which an
        // earlier line has to have made. A path without a dot has no outer.
        size_t dot = entry.Path.rfind('.');
        if (dot != std::string::npos) outer = byPath[entry.Path.substr(0, dot)];
        FName name(OwnName(entry.Path).c_str());

        FObject* object = nullptr;
        // Objects a description makes besides the described one, stored under it.
        std::vector<FObject*> inner;
        if (ui) {
            std::vector<FObject*> made;
            if (!BuildUiEntry(entry, filePath, outer, name, storageName, byPath, made)) {
                ok = false;
                break;
            }
            // The first object made is the one the line describes and is stored under the line's
            // path. The others follow it into the storage further down.
            object = made[0];
            inner.assign(made.begin() + 1, made.end());
        } else if (entry.Kind == FOvsManifest::KIND_MESH || entry.Kind == FOvsManifest::KIND_MODEL ||
                   entry.Kind == FOvsManifest::KIND_EFFECT || entry.Kind == FOvsManifest::KIND_OBJECT ||
                   entry.Kind == FOvsManifest::KIND_LAYOUT || entry.Kind == FOvsManifest::KIND_TEMPLATE ||
                   entry.Kind == FOvsManifest::KIND_SHADER || entry.Kind == FOvsManifest::KIND_DESCRIPTION ||
                   entry.Kind == FOvsManifest::KIND_ANIMATION) {
            std::vector<uint8_t> bytes;
            std::string error;
            std::vector<FObject*> made;
            // Answers the references a description makes to other objects. It captures locals by
            // reference, so it is good only during this round of the loop.
            FOvsModel::Resolver resolve = [&](const std::string& storageText, const std::string& path,
                                              std::string& reason) -> FObject* {
                // The storage being built is not complete, so its own objects are looked up in
                // byPath. A description can therefore refer only to what an earlier line made,
                // which makes the order of the manifest matter.
                if (FName(storageText.c_str()) == storageName) {
                    auto found = byPath.find(path);
                    if (found == byPath.end()) {
                        reason = "no earlier line of the manifest stores it";
                        return nullptr;
                    }
                    // The caller gets a reference of its own, so that releasing it leaves the one
                    // the objects list holds untouched.
                    found->second->AddRef();
                    return found->second;
                }
                FObject* other = FStorage::StaticLoadObject(storageText.c_str(), path.c_str(), 0xFFFFFFFFu, 0);
                if (!other) reason = "no storage the manifest uses holds it";
                return other;
            };
            // Some builders serve two kinds and tell them apart by a leading flag: effect or
            // object, layout or template, model or mesh.
            const bool described = entry.Kind == FOvsManifest::KIND_EFFECT || entry.Kind == FOvsManifest::KIND_OBJECT;
            const bool layout = entry.Kind == FOvsManifest::KIND_LAYOUT || entry.Kind == FOvsManifest::KIND_TEMPLATE;
            const bool read = FOvsFile::ReadHostFile(filePath, bytes, error);
            const std::string json(bytes.begin(), bytes.end());
            // The read is tested first, so no builder sees the empty text of a failed read, and
            // error then holds the reader's reason. Otherwise the kind picks one builder, and the
            // last branch takes the two kinds left over, mesh and model.
            if (!read ||
                (entry.Kind == FOvsManifest::KIND_SHADER
                     ? !FOvsShaderFile::Build(filePath, json, outer, name, storageName, resolve, made, error)
                 : entry.Kind == FOvsManifest::KIND_DESCRIPTION
                     ? !FOvsDescription::Build(filePath, json, outer, name, storageName, resolve, made, error)
                 : entry.Kind == FOvsManifest::KIND_ANIMATION
                     ? !FOvsAnimation::Build(filePath, json, outer, name, storageName, resolve, made, error)
                 : layout ? !FOvsLayout::Build(entry.Kind == FOvsManifest::KIND_TEMPLATE, filePath,
                                             std::string(bytes.begin(), bytes.end()), outer, name, storageName,
                                             resolve, made, error)
                 : described ? !FOvsEffect::Build(entry.Kind == FOvsManifest::KIND_EFFECT, filePath,
                                                std::string(bytes.begin(), bytes.end()), outer, name, storageName,
                                                resolve, made, error)
                           : !FOvsModel::Build(entry.Kind == FOvsManifest::KIND_MODEL, filePath,
                                               std::string(bytes.begin(), bytes.end()), outer, name, storageName,
                                               resolve, made, error))) {
                LogError(error);
                ok = false;
                break;
            }
            object = made[0];
            inner.assign(made.begin() + 1, made.end());
        } else if (entry.Kind == FOvsManifest::KIND_RUMBLE || entry.Kind == FOvsManifest::KIND_MATERIAL ||
                   entry.Kind == FOvsManifest::KIND_OUTLINE) {
            std::vector<uint8_t> bytes;
            std::string error;
            std::vector<FObject*> made;
            const FOvsResource::KIND kind = entry.Kind == FOvsManifest::KIND_RUMBLE     ? FOvsResource::KIND_RUMBLE
                                            : entry.Kind == FOvsManifest::KIND_MATERIAL ? FOvsResource::KIND_MATERIAL
                                                                                        : FOvsResource::KIND_OUTLINE;
            if (!FOvsFile::ReadHostFile(filePath, bytes, error) ||
                !FOvsResource::Build(kind, filePath, std::string(bytes.begin(), bytes.end()), outer, name,
                                     storageName, made, error)) {
                LogError(error);
                ok = false;
                break;
            }
            object = made[0];
        } else if (entry.Kind == FOvsManifest::KIND_MORPHANIMATION) {
            std::vector<uint8_t> bytes;
            std::string error;
            std::vector<FObject*> made;
            if (!FOvsFile::ReadHostFile(filePath, bytes, error) ||
                !FOvsMorph::Build(filePath, std::string(bytes.begin(), bytes.end()), outer, name, storageName, made,
                                  error)) {
                LogError(error);
                ok = false;
                break;
            }
            object = made[0];
            inner.assign(made.begin() + 1, made.end());
        } else if (entry.Kind == FOvsManifest::KIND_PROCEDURAL) {
            // The texture is made under its final name and then filled in place. On failure it is
            // released and set to null, which the common test after the chain turns into the end
            // of the build.
            FTexture* texture = static_cast<FTexture*>(
                FObject::StaticConstructObject(FTexture::StaticGetClass(), outer, name, storageName, 0));
            if (texture && (!FOvsProcedural::Build(static_cast<FOvsProcedural::KIND>(entry.Procedural), entry.Size,
                                                   texture) ||
                            !ShapeTexture(texture, entry))) {
                LogError("the texture \"" + entry.Path + "\" cannot be made in the format asked for");
                texture->Release();
                texture = nullptr;
            }
            object = texture;
        } else if (entry.Kind == FOvsManifest::KIND_TEXT) {
            // The object is created first with its name, outer and language, and the importer is
            // asked to fill it. The import therefore gets no name of its own.
            FText* text = static_cast<FText*>(
                FObject::StaticConstructObject(FText::StaticGetClass(), outer, name, storageName, 0));
            if (text) {
                text->SetLanguage(static_cast<int32_t>(entry.Language));
                FString widePath = Wide(filePath);
                // The engine's importers choose by class and extension ("txt").
                FObject* imported = FImport::StaticImportObject(widePath, FText::StaticGetClass(), outer, FName::NONE,
                                                                storageName, text, nullptr);
                // Success means getting back the very object that was passed in. If the importer
                // returned another one, both have to be released: the stranger, and the text that
                // was left unfilled.
                if (imported != text) {
                    if (imported) imported->Release();
                    LogError(filePath + " cannot be imported as a text (text files end in \".txt\")");
                    text->Release();
                    text = nullptr;
                }
            }
            object = text;
        } else if (entry.Kind == FOvsManifest::KIND_SAMPLE) {
            FSample* sample = static_cast<FSample*>(
                FObject::StaticConstructObject(FSample::StaticGetClass(), outer, name, storageName, 0));
            // Follows the same pattern as the text above: fill the named object in place, and take
            // any other result as a failure.
            if (sample) {
                sample->SetLanguage(static_cast<int32_t>(entry.Language));
                FString widePath = Wide(filePath);
                // The engine's importers choose by class and extension ("wav", "ogg").
                FObject* imported = FImport::StaticImportObject(widePath, FSample::StaticGetClass(), outer,
                                                                FName::NONE, storageName, sample, nullptr);
                if (imported != sample) {
                    if (imported) imported->Release();
                    LogError(filePath + " cannot be imported as a sample (samples are read from \".wav\" and "
                                        "\".ogg\" files)");
                    sample->Release();
                    sample = nullptr;
                }
            }
            object = sample;
        } else if (entry.Kind == FOvsManifest::KIND_TEXTURE) {
            // Part of the texture work reports trouble only through the log, so the count is
            // remembered here and compared after ShapeTexture.
            int errorsBefore = m_Log.GetErrorCount();
            FTexture* texture = static_cast<FTexture*>(
                FObject::StaticConstructObject(FTexture::StaticGetClass(), outer, name, storageName, 0));
            if (texture) {
                texture->SetLanguage(static_cast<int32_t>(entry.Language));
                FString widePath = Wide(filePath);
                std::string reason;
                FObject* imported = nullptr;
                // The two readers fail differently: the PNG reader leaves a reason, while the
                // importer merely returns something other than the texture. The tests below follow
                // that order, so a refused picture is reported with its exact reason and not as an
                // unknown kind of file.
                if (EndsWith(filePath, ".png")) {
                    // Pictures someone painted: read by the tool, never by the engine.
                    if (FOvsPng::Read(filePath, texture, reason)) imported = texture;
                } else {
                    imported = FImport::StaticImportObject(widePath, FTexture::StaticGetClass(), outer, FName::NONE,
                                                           storageName, texture, nullptr);
                }
                if (!reason.empty()) {
                    LogError(reason);
                    texture->Release();
                    texture = nullptr;
                } else if (imported != texture) {
                    if (imported) imported->Release();
                    LogError(filePath + " cannot be imported as a texture (textures are read from \".dds\", "
                                        "\".tga\" and \".png\" files)");
                    texture->Release();
                    // Without a format in the manifest the texture keeps the one it was read with,
                    // so that is the one its sides must suit. This runs before ShapeTexture, which
                    // would convert and resample the picture.
                    texture = nullptr;
                } else if (!CheckTextureSize(texture, entry.HasFormat ? entry.Format : texture->GetFormat(), reason)) {
                    LogError(filePath + ": " + reason);
                    texture->Release();
                    // The count catches what the return value does not: a failed rebuild of the
                    // levels leaves the format correct, so ShapeTexture may still say true.
                    texture = nullptr;
                } else if (!ShapeTexture(texture, entry) || m_Log.GetErrorCount() != errorsBefore) {
                    LogError(filePath + ": the texture cannot take the format or level count asked for");
                    texture->Release();
                    texture = nullptr;
                }
            }
            object = texture;
        } else {
            std::vector<uint8_t> bytes;
            std::string error;
            std::string warning;
            // The kinds left over are all stored as a blob and differ only in where the bytes come
            // from: converted from a PNG, packed from a folder, built as a bitmap font, or taken
            // from the file unchanged.
            const bool read = entry.Kind == FOvsManifest::KIND_TEXELS
                                  ? FOvsTexels::StaticFromPng(filePath, bytes, error)
                              : entry.Kind == FOvsManifest::KIND_ARCHIVE
                                  ? FOvsArchive::StaticPackFolder(filePath, entry.Root, bytes, error)
                              : entry.Kind == FOvsManifest::KIND_BITMAPFONT
                                  ? FOvsFont::BuildBitmapFont(entry, filePath, bytes, warning, error)
                                  : FOvsFile::ReadHostFile(filePath, bytes, error);
            // A warning is logged but does not stop the build.
            if (!warning.empty()) {
                FtLogf(FTextDevice::FORMAT_WARNING, L"%s\n", static_cast<const wchar_t*>(Wide(warning)));
            }
            if (!read) {
                LogError(error);
                ok = false;
                break;
            }
            // The text is parsed into a throwaway object purely as a test; the blob receives the
            // file's original bytes. The 0 byte needs its own search because the reader would stop
            // there and accept the part before it.
            if (entry.Kind == FOvsManifest::KIND_INI) {
                // The configuration stops at a 0 byte and refuses other bytes that are no text.
                FConfigINI::File check;
                FString wideName = Wide(entry.Path);
                bool zero = false;
                for (uint8_t byte : bytes) zero = zero || byte == 0;
                if (zero || !check.ReadText(wideName, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
                    LogError(filePath + " is not an INI text the configuration reads whole");
                    ok = false;
                    break;
                }
            }
            FBlob* blob = static_cast<FBlob*>(
                FObject::StaticConstructObject(FBlob::StaticGetClass(), outer, name, storageName, 0));
            if (blob) {
                blob->SetLanguage(static_cast<int32_t>(entry.Language));
                blob->SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
                // SetData takes a 32-bit size, so the result is compared with the full one. A file
                // of 4294967301 bytes would be narrowed to 5, which differs and is refused.
                if (blob->GetSize() != bytes.size()) {
                    LogError(filePath + " does not fit in a blob");
                    blob->Release();
                    blob = nullptr;
                }
            }
            object = blob;
        }
        // The common end of the branches above: those that could not make their object leave null
        // here, after logging their reason where they had one.
        if (!object) {
            ok = false;
            break;
        }
        // Listed before it is added to the storage, so that it is also released when the adding
        // fails.
        objects.push_back(object);
        // The first object of a path stays. When a path is stored in several languages, inner
        // objects and references of later lines go to the variant that came first.
        if (!byPath.count(entry.Path)) byPath[entry.Path] = object;
        if (storage->AddObject(object) < 0) {
            LogError("\"" + entry.Path + "\" cannot be stored");
            ok = false;
            break;
        }
        // A line may make one path in several languages (a description's name).
        std::set<std::string> madeHere;
        std::set<std::pair<std::string, int32_t>> variantsHere;
        // Runs to the end even after a failure: each object in the list carries a reference, and
        // only those put into objects are released below. That is why an error sets ok and does
        // not break.
        for (FObject* held : inner) {
            objects.push_back(held);
            std::string path = static_cast<const char*>(held->GetObjectPath());
            std::string reason;
            if (!FOvsManifest::CheckPathDepth(path, reason)) {
                LogError(reason + ", made for this line");
                ok = false;
            } else if ((byPath.count(path) && !madeHere.count(path)) ||
                       !variantsHere.insert({path, held->GetLanguage()}).second) {
                LogError("\"" + path + "\", made for this line, is already stored");
                ok = false;
            } else {
                // Again the first variant of a path is the one later references find.
                if (madeHere.insert(path).second) byPath[path] = held;
                if (storage->AddObject(held) < 0) {
                    LogError("\"" + path + "\" cannot be stored");
                    ok = false;
                }
            }
        }
        if (!ok) break;
    }
    // Reached from each break in the loop as well, so messages from here on no longer carry the
    // place of the last entry.
    m_Log.SetContext(std::string());

    if (ok) {
        // The storage is saved into a file held in memory. The bytes are copied out before Close.
        FOvsFile file;
        ok = storage->Save(&file) != 0;
        if (ok) image = file.GetBytes();
        file.Close();
    }
    // A panel holds its children until it is dismantled, as a context dismantles a screen.
    for (FObject* object : objects) {
        if (object->IsKindOf(FUIElement::StaticGetClass())) static_cast<FUIElement*>(object)->RemoveAllChildren();
    }
    // Counts down with i one above the index, since an unsigned counter could not go below 0. The
    // storage is released after its objects and after it has been saved.
    for (size_t i = objects.size(); i > 0; i--) objects[i - 1]->Release();
    storage->Release();
    return ok;
}

int FOvsSession::List(const std::string& storagePath, FILE* out) {
    // One listing reads the file here, again for the table and again for the objects; within this
    // scope they share what was read once.
    ReadOnce once(m_FileSystem);
    std::string error;
    // The raw bytes are needed beside the loaded storage to decode each object's stream
    // separately. The shared pointer keeps them alive for the whole listing.
    std::shared_ptr<const std::vector<uint8_t>> file = m_FileSystem.ReadFile(storagePath, error);
    if (!file) {
        LogError(error);
        return 1;
    }
    const std::vector<uint8_t>& bytes = *file;
    FString widePath = Wide(storagePath);
    FStorage* storage = FStorage::StaticLoadStorage(widePath, 1, 0);
    if (!storage) {
        LogError(storagePath + ": not a storage the engine reads");
        return 1;
    }
    const FStorage::Header& header = storage->GetHeader();
    FName name = storage->GetName();
    fprintf(out, "storage %s: %d objects, %s payload, %s tables, %s objects\n", static_cast<const char*>(name),
            storage->GetObjectCount(), (storage->GetStorageFlags() & FStorage::FLAG_BIG_ENDIAN) ? "big" : "little",
            header.TableCodec == FStorage::CODEC_ZIP ? "zlib" : "raw",
            header.ObjectCodec == FStorage::CODEC_ZIP ? "zlib" : "raw");
    fprintf(out, "%5s  %-8s %10s %10s  %-16s %s\n", "index", "language", "stored", "decoded", "class", "path");
    // Built once for the storage, as each object loaded below needs it to find its outers.
    std::unordered_map<std::string, uint32_t> languages = PathLanguages(storage);
    int result = 0;
    for (int i = 0; i < storage->GetObjectCount(); i++) {
        const FStorage::ObjectInfo& info = storage->GetObjectInfo(i);
        // The reader has checked the entry's indices, offset and size against the file.
        const char* path = storage->GetPath(static_cast<int>(info.PathIndex));
        const char* className = storage->GetNameText(static_cast<int>(info.ClassIndex));
        uint64_t decoded = 0;
        std::string fault;
        // The stream is decoded straight from the file's bytes, without making the object, so
        // damaged data are told apart from data the class cannot read. The range is tested first
        // because the pointer handed on is formed from the offset.
        bool ok = info.DataOffset + info.DataSize <= bytes.size() &&
                  DecodedSize(storage->GetObjectCodec(), bytes.data() + info.DataOffset, info.DataSize, decoded, fault);
        // "-" is shown in place of a size and also serves as a mark: the error message below uses
        // it to tell a failed decoding from a failed load.
        std::string decodedText = ok ? std::to_string(decoded) : "-";
        std::string summary;
        // An object that could not be decoded is not loaded, so it gives one reason and not two.
        // Its row is still printed, and the listing goes on with the next object.
        if (ok) {
            std::string reason;
            ok = LoadForSummary(storage, i, languages, summary, reason);
            if (!ok) fault = reason;
        }
        fprintf(out, "%5d  %-8s %10llu %10s  %-16s %s%s%s\n", i, LanguageText(info.Language).c_str(),
                static_cast<unsigned long long>(info.DataSize), decodedText.c_str(), className, path,
                summary.empty() ? "" : "  ", summary.c_str());
        if (!ok) {
            const char* what = decodedText == "-" ? " cannot be decoded: " : " cannot be loaded: ";
            // An empty fault here means that the range test failed, since DecodedSize and
            // LoadForSummary each leave a reason when they return false.
            LogError(storagePath + ": the object " + path + what +
                     (fault.empty() ? "its data lie outside the file" : fault));
            result = 1;
        }
    }
    return result;
}

// Loads one object, describes it and lets it go with the outers it brought, so that a large
// storage does not pile up in memory. Returns false with a reason; the summary may be filled even
// then, as errors are counted after it is made.
bool FOvsSession::LoadForSummary(FStorage* storage, int index,
                                 const std::unordered_map<std::string, uint32_t>& languages, std::string& summary,
                                 std::string& reason) {
    int errorsBefore = m_Log.GetErrorCount();
    const FStorage::ObjectInfo& info = storage->GetObjectInfo(index);
    // Taken before the load, so the outers that were already alive are known and keep their
    // references.
    std::set<FObject*> before = LoadedOuters(storage, storage->GetPath(static_cast<int>(info.PathIndex)), languages);
    FObject* object = storage->LoadObject(index, info.Language, 0);
    if (!object) {
        reason = "the engine cannot read it";
        return false;
    }
    summary = Summary(object);
    // The class is asked while the object is alive; the answer is used after the object is gone.
    const bool description = object->IsKindOf(ZBWiiPartDescription::StaticGetClass());
    std::vector<FObject*> outers = OuterChain(object);
    object->Release();
    ReleaseLoadedOuters(outers, before);
    // Comes after the release so that DescriptionNames reads the description anew in each language
    // and does not find this copy, whose name is already resolved.
    if (description) summary += "; name " + DescriptionNames(storage, index, languages);
    // The engine can return an object and still have reported errors, so a successful load alone
    // is not enough. The count covers the repeated reads for the names too.
    if (m_Log.GetErrorCount() != errorsBefore) {
        reason = "the engine reported errors while reading it";
        return false;
    }
    return true;
}

std::string FOvsSession::DescriptionNames(FStorage* storage, int index,
                                          const std::unordered_map<std::string, uint32_t>& languages) {
    // The name is a reference the storage resolves in the language in force:
    // the description is read once in each language the storage holds.
    std::set<uint32_t> stored;
    // A set holds each language once and in ascending order, so the names come out in the same
    // order on each run.
    for (int i = 0; i < storage->GetObjectCount(); i++) stored.insert(storage->GetObjectInfo(i).Language);
    const FStorage::ObjectInfo& info = storage->GetObjectInfo(index);
    const int32_t inForce = FObject::StaticGetLanguage();
    std::string names;
    for (uint32_t language : stored) {
        // Has to precede the load, since the name is resolved while the description is read. The
        // entry itself is still loaded in its own language; only the language in force changes
        // from round to round.
        FObject::StaticSetLanguage(static_cast<int32_t>(language));
        std::set<FObject*> before =
            LoadedOuters(storage, storage->GetPath(static_cast<int>(info.PathIndex)), languages);
        FObject* object = storage->LoadObject(index, info.Language, 0);
        // Leaves out this language and goes on, so that the language in force is still restored
        // after the loop.
        if (!object) continue;
        std::string name = FOvsDescription::NameText(object);
        if (!name.empty()) names += (names.empty() ? "" : ", ") + LanguageText(language) + " " + name;
        std::vector<FObject*> outers = OuterChain(object);
        object->Release();
        // The description must be gone before the next round, or the load there could find it with
        // the name of this language.
        ReleaseLoadedOuters(outers, before);
    }
    FObject::StaticSetLanguage(inForce);
    return names.empty() ? "none" : names;
}

// Loads the objects one after another and reports each failure, so one run shows them all. A
// storage without objects passes, with "0 objects, 0 failed".
int FOvsSession::Check(const std::string& storagePath, FILE* out) {
    ReadOnce once(m_FileSystem);
    if (!CheckReadable(storagePath)) return 1;
    FString widePath = Wide(storagePath);
    FStorage* storage = FStorage::StaticLoadStorage(widePath, 1, 0);
    if (!storage) {
        LogError(storagePath + ": not a storage the engine reads");
        return 1;
    }
    std::unordered_map<std::string, uint32_t> languages = PathLanguages(storage);
    int failed = 0;
    for (int i = 0; i < storage->GetObjectCount(); i++) {
        const FStorage::ObjectInfo& info = storage->GetObjectInfo(i);
        const char* path = storage->GetPath(static_cast<int>(info.PathIndex));
        std::string summary, reason;
        if (!LoadForSummary(storage, i, languages, summary, reason)) {
            LogError(storagePath + ": the object " + path + " (" + LanguageText(info.Language) + ") " + reason);
            failed++;
        }
    }
    FName name = storage->GetName();
    fprintf(out, "%s: storage %s: %d objects, %d failed\n", storagePath.c_str(), static_cast<const char*>(name),
            storage->GetObjectCount(), failed);
    return failed ? 1 : 0;
}

int FOvsSession::Extract(const std::string& storagePath, const std::string& objectPath, const std::string& language,
                         const std::string& outPath) {
    if (!CheckOutput(storagePath, outPath)) return 1;
    // Taken before LoadEntry loads the storage and the object, so whatever outers appear after it
    // came with this load.
    std::set<FObject*> before = LiveObjects();
    FObject* object = LoadEntry(storagePath, objectPath, language);
    if (!object) return 1;
    std::vector<uint8_t> bytes;
    bool known = true;
    if (object->IsKindOf(FBlob::StaticGetClass())) {
        FBlob* blob = static_cast<FBlob*>(object);
        // An empty blob leaves bytes empty without asking for its data; the output is then an
        // empty file.
        if (blob->GetSize()) bytes.assign(blob->GetData(), blob->GetData() + blob->GetSize());
    } else if (object->IsKindOf(FText::StaticGetClass())) {
        bytes = TextFileBytes(static_cast<FText*>(object));
    } else {
        FName className = object->GetClass()->GetName();
        LogError(storagePath + ": \"" + objectPath + "\" is an object of class " + static_cast<const char*>(className) +
                 "; only blobs and texts are extracted");
        // Only noted here, because the object and its outers have to be released on this way out
        // as well.
        known = false;
    }
    // The bytes are copies by now, so the object can go before the file is written.
    std::vector<FObject*> outers = OuterChain(object);
    object->Release();
    ReleaseLoadedOuters(outers, before);
    if (!known) return 1;
    std::string error;
    if (!FOvsFile::WriteHostFile(outPath, bytes.data(), bytes.size(), error)) {
        LogError(error);
        return 1;
    }
    return 0;
}

int FOvsSession::Export(const std::string& storagePath, const std::string& objectPath, const std::string& outPath) {
    if (!CheckOutput(storagePath, outPath)) return 1;
    std::set<FObject*> before = LiveObjects();
    // The export command takes no language, so LoadEntry picks the path's only entry or the
    // neutral one.
    FObject* object = LoadEntry(storagePath, objectPath, std::string());
    if (!object) return 1;
    int errorsBefore = m_Log.GetErrorCount();
    FString wideOut = Wide(outPath);
    bool written = FExport::StaticExportObject(object, wideOut, nullptr, nullptr) != 0;
    // An exporter that failed while writing has logged its own reason, and a second message would
    // hide it. With the count unchanged nobody has explained the failure, so the extensions that
    // would work are listed.
    if (!written && m_Log.GetErrorCount() == errorsBefore) {
        // No exporter took it: none writes its class to files of that extension.
        FName className = object->GetClass()->GetName();
        std::string extensions = ExportExtensions(object->GetClass());
        LogError(outPath + ": no exporter writes an object of class " + static_cast<const char*>(className) +
                 " to a file of this extension" +
                 (extensions.empty() ? std::string("; none writes that class at all")
                                     : "; the extensions written for it: " + extensions));
    }
    std::vector<FObject*> outers = OuterChain(object);
    object->Release();
    ReleaseLoadedOuters(outers, before);
    return written ? 0 : 1;
}

// Finds the entry, loads it and returns it with a reference the caller must release, together with
// the outers that were loaded for it. Null means that the reason has been logged.
FObject* FOvsSession::LoadEntry(const std::string& storagePath, const std::string& objectPath,
                                const std::string& language) {
    if (!CheckReadable(storagePath)) return nullptr;
    FString widePath = Wide(storagePath);
    FStorage* storage = FStorage::StaticLoadStorage(widePath, 1, 0);
    if (!storage) {
        LogError(storagePath + ": not a storage the engine reads");
        return nullptr;
    }
    // The entries of the path, in table order.
    std::vector<int> entries;
    for (int i = 0; i < storage->GetObjectCount(); i++) {
        const FStorage::ObjectInfo& info = storage->GetObjectInfo(i);
        if (objectPath == storage->GetPath(static_cast<int>(info.PathIndex))) entries.push_back(i);
    }
    if (entries.empty()) {
        LogError(storagePath + ": no object \"" + objectPath + "\"");
        return nullptr;
    }
    // Three rules pick the entry: a named language must match exactly; without one, a sole entry
    // is taken whatever its language; among several, the neutral one, language 0, is taken. A path
    // stored in 0 and 2 gives 0, while one stored in 1 and 2 is refused with the request to name
    // one.
    int index = -1;
    if (!language.empty()) {
        uint32_t wanted = 0;
        if (!FOvsManifest::ParseLanguage(language, wanted)) {
            LogError("\"" + language + "\" is no language (" + FOvsManifest::GetLanguageList() + ")");
            return nullptr;
        }
        for (int entry : entries) {
            // The test for index < 0 keeps the first match in table order if a language occurs
            // twice.
            if (storage->GetObjectInfo(entry).Language == wanted && index < 0) index = entry;
        }
    } else if (entries.size() == 1) {
        index = entries[0];
    } else {
        for (int entry : entries) {
            if (storage->GetObjectInfo(entry).Language == 0 && index < 0) index = entry;
        }
    }
    // The message lists the languages that are stored, so the user can repeat the command with one
    // of them.
    if (index < 0) {
        std::string stored;
        for (int entry : entries) {
            stored += ' ';
            stored += LanguageText(storage->GetObjectInfo(entry).Language);
        }
        LogError(storagePath + ": \"" + objectPath + "\" is stored in" + stored +
                 (language.empty() ? "; name one" : ", not in " + language));
        return nullptr;
    }
    FObject* object = storage->LoadObject(index, storage->GetObjectInfo(index).Language, 0);
    if (!object) LogError(storagePath + ": \"" + objectPath + "\" cannot be loaded");
    return object;
}
