// The manifest from which "ovstool build" writes a storage: a small text, one
// statement per line. Blank lines are skipped and "#" starts a comment (at the
// start of a line or after a blank). Words are separated by blanks; a word in
// double quotes may hold blanks.
//
//   storage NAME            the storage's name, 1 to 63 characters (required, once)
//   order big|little        payload order of tables and object data (default big)
//   tables raw|zlib         codec of the path and name tables (default raw)
//   objects zlib|raw        codec of the object data (default zlib)
//   blob PATH FILE [LANG]   the file's bytes as a blob (FBlob)
//   texels PATH FILE [LANG] a PNG picture as a blob of bare RGB5A3 texels in
//                           4 x 4 tiles (tools/ovstexels.h): the save
//                           banner's pictures
//   ini  PATH FILE [LANG]   an INI text as a blob, checked first with the
//                           configuration's own reader
//   text PATH FILE [LANG]   a localised text (FText) imported from a text
//                           file ("txt": UTF-16 after a byte-order mark, else 8-bit)
//   texture PATH FILE [format F] [mips N] [lang L]
//                           a texture (FTexture) imported by the file's
//                           extension ("dds", "tga"); F converts its pixels to
//                           a format of the texture's "Format" list, N gives
//                           it N levels resampled from level 0 (0: the whole
//                           chain); the options in any order, each once;
//                           "png" files are read as well (tools only)
//   sample PATH FILE [LANG] a sample (FSample) imported by the file's
//                           extension ("wav", "ogg")
//   mesh PATH FILE          a mesh (FMesh) generated from a JSON description
//   model PATH FILE         a model (FSimpleModel, FSkeletalModel) from a JSON
//                           description, with its meshes, shaders, geometry
//                           and material stored under it (content/README.md)
//   uses FILE               a storage whose objects descriptions may refer to;
//                           FILE is relative to the folder of the storage
//                           being written (the disc's layout) unless absolute
//   procedural PATH KIND SIZE [FORMAT]
//                           a texture the tool generates: flatnormal,
//                           normalizedcube, attenuationxy or attenuationz,
//                           SIZE texels a side (a power of two up to 4096)
//   spritefont PATH FONT PIXELS [chars RANGES] [spacing N] [space N] [line N]
//   outlinefont PATH FONT SIZE [chars RANGES]
//   bitmapfont PATH FONT PIXELS [chars RANGES]
//   spriteset PATH FILE     fonts rasterised or outlined from a font file, and
//                           sprite sets from JSON descriptions (tools/ovsfont.h,
//                           tools/ovsspriteset.h); a bitmap font is a blob in
//                           the software keyboard's glyph form
//                           (platform/swkbd/swkbd.h)
//   effect PATH FILE        a particle effect (FParticleSystem) with its
//                           emitters, clusters and operators, from a JSON
//                           description (tools/ovseffect.h)
//   object PATH FILE        an object of any constructible class, its
//                           reflected properties from a JSON description
//   morphanimation PATH FILE
//                           a morph animation (FMorphAnimation) of a model
//                           part's morph targets, from a JSON description
//                           (tools/ovsmorph.h)
//   layout PATH FILE        a UI layout (a tree of elements, with its 16:9
//   template PATH FILE      twin when asked) or a UI template, from a JSON
//                           description (tools/ovslayout.h)
//   shader PATH FILE        a shader of its own from a JSON description: a
//                           Wii shader unless it asks for a standard one
//   archive PATH DIR [root NAME]
//                           the files below the folder DIR packed into one
//                           archive of the host archive library's form, as a
//                           blob (tools/ovsarchive.h); NAME, when given, is
//                           the folder every packed path starts with
//   description PATH FILE   a part description (ZBWiiPartDescription) from a
//                           JSON description, its name texts stored beside it
//                           as PATH + "Name" (tools/ovsdescription.h)
//
// A UTF-8 byte-order mark at the start is skipped.
//
// PATH is the object's path: its name, after the names of its outer objects
// joined by "." ("Menu.TitleText"); each outer is an earlier entry of the
// manifest with a single variant. Each name has 1 to 63 characters, and a
// path has at most 63 names (the engine loads each outer inside the load of
// the object it holds and refuses loads nested 64 deep). LANG is
// neutral (the default), german, english, spanish, french, italian, or a
// number below 102; one path may have one entry per language. FILE is
// relative to the manifest's folder unless it is absolute. The defaults are
// the form of the storage built into the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class FOvsManifest {
public:
    enum KIND {
        KIND_BLOB,
        KIND_INI,
        KIND_TEXT,
        KIND_TEXTURE,
        KIND_MESH,
        KIND_MODEL,
        KIND_PROCEDURAL,
        KIND_SAMPLE,
        KIND_SPRITEFONT,
        KIND_OUTLINEFONT,
        KIND_SPRITESET,
        KIND_EFFECT,
        KIND_OBJECT,
        KIND_LAYOUT,
        KIND_TEMPLATE,
        KIND_RUMBLE,
        KIND_MATERIAL,
        KIND_OUTLINE,
        KIND_SHADER,
        KIND_DESCRIPTION,
        KIND_MORPHANIMATION,
        KIND_TEXELS,
        KIND_ANIMATION,
        KIND_ARCHIVE,
        KIND_BITMAPFONT
    };
    enum CODEC : uint32_t { CODEC_RAW = 0, CODEC_ZLIB = 1 };

    // One object to store.
    struct Entry {
        KIND Kind = KIND_BLOB;
        std::string Path;
        std::string File;
        uint32_t Language = 0;
        int Line = 0;  // where the manifest names it
        // Textures: the pixel format to convert to and the level count to build.
        bool HasFormat = false;
        uint32_t Format = 0;
        bool HasMips = false;
        uint32_t Mips = 0;
        // Procedural textures: the kind (FOvsProcedural::KIND) and the side;
        // fonts: the pixel size.
        int Procedural = 0;
        uint32_t Size = 0;
        // Fonts: the characters as inclusive ranges of codes (empty: the
        // default set), and a sprite font's spacing, space and line height.
        std::vector<std::pair<uint32_t, uint32_t>> Ranges;
        bool HasSpacing = false;
        bool HasSpace = false;
        bool HasLineHeight = false;
        float Spacing = 0.0f;
        float Space = 0.0f;
        float LineHeight = 0.0f;
        // Archives: the folder every packed path starts with (empty: none).
        std::string Root;
    };

    // A storage loaded for the references of descriptions.
    struct Use {
        std::string File;
        int Line = 0;
    };

    FOvsManifest();

    // Reads the manifest text. False when any statement is wrong; errors then
    // holds one message per fault, each beginning with its line number.
    bool Parse(const std::string& text, std::vector<std::string>& errors);

    const std::string& GetStorageName() const { return m_StorageName; }
    bool IsBigEndian() const { return m_BigEndian; }
    CODEC GetTableCodec() const { return m_TableCodec; }
    CODEC GetObjectCodec() const { return m_ObjectCodec; }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }
    const std::vector<Use>& GetUses() const { return m_Uses; }

    // A language by name or number; false when the text names none.
    static bool ParseLanguage(const std::string& text, uint32_t& language);
    // The most names an object path has that the engine still loads.
    static constexpr size_t kMaxPathNames = 63;
    // False with a reason when the path has more names than that.
    static bool CheckPathDepth(const std::string& path, std::string& reason);
    // The languages a text may name, for messages: "neutral, german, ...,
    // or a number below 102".
    static std::string GetLanguageList();
    // The name of a language number ("neutral", "english", ...), or null.
    static const char* GetLanguageName(uint32_t language);
    // A pixel format by its name in the texture's "Format" list (letter case
    // ignored) that the texture filter writes; false for any other text.
    static bool ParseFormat(const std::string& text, uint32_t& format);

private:
    std::string m_StorageName;
    bool m_BigEndian;
    CODEC m_TableCodec;
    CODEC m_ObjectCodec;
    std::vector<Entry> m_Entries;
    std::vector<Use> m_Uses;
};
