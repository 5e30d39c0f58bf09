// Vertex description, formats and arrays; primitives sent call by call
// between GXBegin and GXEnd; display lists in the host's encoding; and the
// decoding of vertex data for drawing.
#include <cstring>

#include "platform/gx/gxstate.h"

namespace gxint {

// Puts the vertex state back to nothing described: no attribute is sent, no array is bound, and
// every format of every slot is a fresh AttrFmt.
void ResetVertexState(State& s) {
    for (int i = 0; i < SLOT_COUNT; ++i) {
        s.desc[i] = GX_NONE;
        s.arrayBase[i] = nullptr;
        s.arrayStride[i] = 0;
        for (int f = 0; f < GX_MAX_VTXFMT; ++f) s.fmt[f][i] = AttrFmt();
    }
}

}  // namespace gxint

using namespace gxint;

namespace gxvertex {

// Bytes a primitive's header takes in a display list: the command byte and
// the big-endian vertex count.
constexpr uint32_t kHeaderSize = 3;
// Longest description list read before giving up on its closing entry.
constexpr int kMaxListEntries = 64;

// Maps an attribute to its slot in desc, arrayBase, arrayStride and fmt. GX_VA_NRM and GX_VA_NBT
// share one slot, so setting either replaces the other. The result is -1 for an unsupported
// attribute, which callers must test before using it as an index.
int SlotOf(uint32_t attr) {
    switch (attr) {
        case GX_VA_POS:
            return SLOT_POS;
        case GX_VA_NRM:
        case GX_VA_NBT:
            return SLOT_NRM;
        case GX_VA_CLR0:
            return SLOT_CLR0;
        case GX_VA_CLR1:
            return SLOT_CLR1;
        default:
            if (attr >= GX_VA_TEX0 && attr <= GX_VA_TEX7) return SLOT_TEX0 + int(attr - GX_VA_TEX0);
            return -1;
    }
}

// The way back from a slot to an attribute. The normal slot stands for two attributes, so the
// count in fmt decides which one is named. Any slot not listed is taken for a texture slot, so
// slot must be a valid one.
GXAttr AttrOf(int slot, const AttrFmt& fmt) {
    switch (slot) {
        case SLOT_POS:
            return GX_VA_POS;
        case SLOT_NRM:
            return fmt.cnt == GX_NRM_NBT3 ? GX_VA_NBT : GX_VA_NRM;
        case SLOT_CLR0:
            return GX_VA_CLR0;
        case SLOT_CLR1:
            return GX_VA_CLR1;
        default:
            return GXAttr(GX_VA_TEX0 + (slot - SLOT_TEX0));
    }
}

// Slots a vertex data call may fill.
enum Kind { KIND_POS, KIND_NRM, KIND_CLR, KIND_TEX };

// Both colour slots give one kind and all texture slots another, because a data call such as
// GXColor4u8 does not say which colour it fills. The order of the steps in GXBegin settles that.
Kind KindOf(int slot) {
    if (slot == SLOT_POS) return KIND_POS;
    if (slot == SLOT_NRM) return KIND_NRM;
    if (slot == SLOT_CLR0 || slot == SLOT_CLR1) return KIND_CLR;
    return KIND_TEX;
}

// Indexed by Kind, so the order must match the enum. Each text carries its article because Feed
// puts "value" or "index" right after it.
const char* const kKindNames[] = {"a position", "a normal", "a colour", "a texture coordinate"};

// Indexes the format table directly, so fmt must already be below GX_MAX_VTXFMT.
bool IsNbt3(const State& s, uint8_t fmt) { return s.fmt[fmt][SLOT_NRM].cnt == GX_NRM_NBT3; }

// Bytes one attribute takes when sent by value: three floats for a position or normal, nine for a
// normal with NBT3, four colour bytes, two floats for a texture coordinate. The reads in
// DecodeVertex and the steps laid out by GXBegin must add up to the same sizes.
uint32_t DirectSize(int slot, bool nbt3) {
    switch (KindOf(slot)) {
        case KIND_POS:
            return 12;
        case KIND_NRM:
            return nbt3 ? 36 : 12;
        case KIND_CLR:
            return 4;
        default:
            return 8;
    }
}

// Sends bytes to the open display list if there is one, otherwise to the immediate buffer, unless
// the primitive was begun with drawing off. A list being recorded takes its data whether drawing
// is on or not.
void SinkBytes(State& s, const void* bytes, uint32_t n) {
    if (s.list.open) {
        // Overflow sticks: once one piece does not fit, later and smaller ones are refused too, so
        // the list never has a gap in its middle. With capacity 32 and 30 used, a 4-byte piece
        // exceeds the 2 left and sets the flag. Since used never passes capacity, the subtraction
        // does not wrap.
        if (s.list.overflow || n > s.list.capacity - s.list.used) {
            s.list.overflow = true;
            return;
        }
        memcpy(s.list.data + s.list.used, bytes, n);
        s.list.used += n;
    } else if (!s.assembly.undrawn) {
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        s.immediate.insert(s.immediate.end(), b, b + n);
    }
}

// One data call of a vertex: checked against the step the description expects.
void Feed(Kind kind, uint8_t type, const void* bytes, uint32_t n, const char* caller) {
    State& s = St();
    Assembly& a = s.assembly;
    if (!a.open) {
        Fault("%s outside GXBegin and GXEnd, ignored", caller);
        return;
    }
    // A fault in this primitive has already been reported, so the remaining calls up to GXEnd are
    // swallowed without a message each.
    if (a.broken || a.full) return;
    if (a.done >= a.count) {
        // What was complete still draws.
        Fault("%s: vertex data past the %u vertices of GXBegin, ignored", caller, a.count);
        // Unlike broken, full does not drop the primitive; it only stops further data and further
        // messages.
        a.full = true;
        return;
    }
    const Assembly::Step& step = a.steps[a.step];
    // Only the kind and the direct or indexed type are compared, not the slot. With both colours
    // described, the first colour call of a vertex fills SLOT_CLR0 and the second SLOT_CLR1.
    if (KindOf(step.slot) != kind || step.type != type) {
        Fault("%s where vertex %u expects %s %s; the primitive is dropped", caller, a.done,
              kKindNames[KindOf(step.slot)], step.type == GX_DIRECT ? "value" : "index");
        a.broken = true;
        return;
    }
    SinkBytes(s, bytes, n);
    // A vertex counts as done only after its last step, so done stays at the number of complete
    // vertices while one is half sent.
    if (++a.step == a.stepCount) {
        a.step = 0;
        ++a.done;
    }
}

// Stores the index high byte first, whatever the host's order, to match ReadIndex: 0x0123 becomes
// the bytes 01 23.
void FeedIndex(Kind kind, uint16_t index, const char* caller) {
    uint8_t be[2] = {uint8_t(index >> 8), uint8_t(index)};
    Feed(kind, GX_INDEX16, be, 2, caller);
}

// Keeps the floats in the host's byte order, which ReadFloat expects, unlike indices and counts,
// which are big-endian. The buffer holds three floats, so count must not exceed 3.
void FeedFloats(Kind kind, const float* values, uint32_t count, const char* caller) {
    uint8_t bytes[12];
    memcpy(bytes, values, count * 4);
    Feed(kind, GX_DIRECT, bytes, count * 4, caller);
}

// Copies instead of casting the pointer, because vertex data can start at any byte, for example
// right after the 3-byte header of a display list.
float ReadFloat(const uint8_t* p) {
    float f;
    memcpy(&f, p, 4);
    return f;
}

uint32_t ReadIndex(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

void ReadFloats(const uint8_t* p, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = ReadFloat(p + 4 * i);
}

// Drops the primitive being assembled: an immediate one is forgotten, a
// recorded one leaves the list where it started.
void DropPrimitive(State& s) {
    if (s.list.open && !s.list.overflow) s.list.used = uint32_t(s.assembly.headerAt);
    s.immediate.clear();
}

}  // namespace gxvertex

using namespace gxvertex;

namespace gxint {

// Bytes one vertex takes in the data stream under the current description and format fmt, or 0
// after reporting a fault. Zero cannot be a real size, since a position is required and takes at
// least 2 bytes. An indexed position with a direct colour and one direct texture coordinate gives
// 2 + 4 + 8 = 14.
uint32_t VertexSize(uint8_t fmt, const char* caller, bool needArrays) {
    State& s = St();
    if (s.desc[SLOT_POS] == GX_NONE) {
        Fault("%s: the vertex description has no position", caller);
        return 0;
    }
    bool nbt3 = IsNbt3(s, fmt);
    uint32_t size = 0;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        uint8_t type = s.desc[slot];
        if (type == GX_NONE) continue;
        if (!s.fmt[fmt][slot].set) {
            Fault("%s: vertex format %u has no format for attribute %u", caller, fmt,
                  AttrOf(slot, s.fmt[fmt][slot]));
            return 0;
        }
        if (type == GX_INDEX16) {
            // needArrays is false while a list is recorded, as only the indices go into the list
            // and the arrays may be set later.
            if (needArrays && !s.arrayBase[slot]) {
                Fault("%s: attribute %u is indexed but has no array", caller, AttrOf(slot, s.fmt[fmt][slot]));
                return 0;
            }
            // With NBT3 the normal, binormal and tangent each have their own 16-bit index, hence 6
            // bytes.
            size += (slot == SLOT_NRM && nbt3) ? 6 : 2;
        } else {
            size += DirectSize(slot, nbt3);
        }
    }
    return size;
}

// Decodes one vertex from its data, which starts at p; returns its end.
const uint8_t* DecodeVertex(const State& s, bool nbt3, const uint8_t* p, RawVertex& raw) {
    memset(&raw, 0, sizeof raw);
    // A colour the vertex does not carry reads as 255 in all four channels, while other absent
    // attributes stay zero.
    memset(raw.color, 255, sizeof raw.color);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        uint8_t type = s.desc[slot];
        if (type == GX_NONE) continue;
        Kind kind = KindOf(slot);
        if (type == GX_DIRECT) {
            switch (kind) {
                case KIND_POS:
                    ReadFloats(p, raw.pos, 3);
                    break;
                case KIND_NRM:
                    // Without NBT3 only nbt[0] is filled; the other two vectors keep the zeros
                    // from the memset.
                    for (int k = 0; k < (nbt3 ? 3 : 1); ++k) ReadFloats(p + 12 * k, raw.nbt[k], 3);
                    break;
                case KIND_CLR:
                    memcpy(raw.color[slot - SLOT_CLR0], p, 4);
                    break;
                case KIND_TEX:
                    ReadFloats(p, raw.tex[slot - SLOT_TEX0], 2);
                    break;
            }
            p += DirectSize(slot, nbt3);
            continue;
        }
        const uint8_t* base = s.arrayBase[slot];
        uint32_t stride = s.arrayStride[slot];
        if (kind == KIND_NRM && nbt3) {
            // Each of the three indices picks an array item on its own, and the k-th vector is
            // read 12 * k bytes into that item. With stride 36 and indices 5, 5, 7, the third
            // vector comes from 7 * 36 + 24 = byte 276 of the array.
            for (int k = 0; k < 3; ++k) ReadFloats(base + ReadIndex(p + 2 * k) * stride + 12 * k, raw.nbt[k], 3);
            p += 6;
            continue;
        }
        const uint8_t* item = base + ReadIndex(p) * stride;
        p += 2;
        switch (kind) {
            case KIND_POS:
                ReadFloats(item, raw.pos, 3);
                break;
            case KIND_NRM:
                ReadFloats(item, raw.nbt[0], 3);
                break;
            case KIND_CLR:
                memcpy(raw.color[slot - SLOT_CLR0], item, 4);
                break;
            case KIND_TEX:
                ReadFloats(item, raw.tex[slot - SLOT_TEX0], 2);
                break;
        }
    }
    return p;
}

// Decodes, transforms and draws count vertices starting at data, for both GXEnd and
// GXCallDisplayList. It does no checks of its own: the caller must have had a nonzero VertexSize
// for fmt and must supply count times that many bytes. The description, formats and arrays are
// read as they stand now.
void ExecutePrimitive(uint8_t prim, uint8_t fmt, uint16_t count, const uint8_t* data) {
    if (!g_Drawing) return;
    State& s = St();
    bool nbt3 = IsNbt3(s, fmt);
    bool hasNormal = s.desc[SLOT_NRM] != GX_NONE;
    // Whatever is not GX_TRIANGLES is drawn as lines, so callers must let only these two
    // primitives through.
    uint32_t perPrim = prim == GX_TRIANGLES ? 3 : 2;
    VertexNeeds needs = BeginPrimitive();
    // Vertices given wholly by indices are kept under their index bytes.
    uint32_t size = 0;
    bool indexed = true;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (s.desc[slot] == GX_NONE) continue;
        // One direct attribute is enough to turn the cache off for the whole primitive.
        indexed = indexed && s.desc[slot] == GX_INDEX16;
        size += s.desc[slot] == GX_INDEX16 ? (slot == SLOT_NRM && nbt3 ? 6 : 2) : DirectSize(slot, nbt3);
    }
    // The index bytes must fit whole in the key, or two different vertices could compare equal.
    bool cached = indexed && size <= sizeof(CachedVertex::key);
    // A new generation makes all cached vertices stale at once without clearing them. They hold
    // transformed results, and the arrays or the transform may change between primitives, so
    // entries are reused only within one primitive.
    uint32_t generation = ++s.cacheGeneration;
    // When the counter wraps to 0, old entries could carry numbers that are about to be used
    // again. All are set to 0 and counting restarts at 1, so none of them matches.
    if (generation == 0) {
        for (CachedVertex& c : s.vertexCache) c.generation = 0;
        generation = s.cacheGeneration = 1;
    }
    XVertex corners[3] = {};
    uint32_t corner = 0;
    const uint8_t* p = data;
    for (uint32_t v = 0; v < count; ++v) {
        CachedVertex* entry = nullptr;
        if (cached) {
            // FNV-1a over the index bytes. Folding the high half into the low one lets all the
            // bits influence the slot chosen by the remainder.
            uint32_t hash = 2166136261u;
            for (uint32_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 16777619u;
            entry = &s.vertexCache[(hash ^ (hash >> 16)) % kVertexCacheSlots];
        }
        // Different vertices can land on the same slot, so the full key is compared as well. A
        // mismatch decodes the vertex and overwrites the entry.
        if (entry && entry->generation == generation && memcmp(entry->key, p, size) == 0) {
            corners[corner] = entry->vertex;
            // Must skip exactly what DecodeVertex would have consumed, or the following vertices
            // are read from the wrong place.
            p += size;
        } else {
            RawVertex raw;
            const uint8_t* start = p;
            p = DecodeVertex(s, nbt3, p, raw);
            TransformVertex(raw, hasNormal, needs, corners[corner]);
            PrepareVertex(corners[corner]);
            if (entry) {
                // The vertex is stored after both TransformVertex and PrepareVertex, so a hit
                // skips the two steps along with the decoding.
                entry->generation = generation;
                memcpy(entry->key, start, size);
                entry->vertex = corners[corner];
            }
        }
        // Vertices left over at the end are decoded but not drawn: 7 vertices of GX_TRIANGLES give
        // two triangles, and the seventh stays in corners unused.
        if (++corner == perPrim) {
            corner = 0;
            if (prim == GX_TRIANGLES) {
                DrawTriangle(corners[0], corners[1], corners[2]);
            } else {
                DrawLine(corners[0], corners[1]);
            }
        }
    }
}

}  // namespace gxint

// Clears only which attributes are sent; the formats and arrays keep their values.
void GXClearVtxDesc() {
    GX_LOG_CALL("GXClearVtxDesc()");
    State& s = St();
    for (uint8_t& d : s.desc) d = GX_NONE;
}

// An unsupported attribute or type is reported and leaves the slot as it was.
void GXSetVtxDesc(GXAttr attr, GXAttrType type) {
    GX_LOG_CALL("GXSetVtxDesc(%u, %u)", attr, type);
    int slot = SlotOf(attr);
    if (slot < 0 || (type != GX_NONE && type != GX_DIRECT && type != GX_INDEX16)) {
        Fault("GXSetVtxDesc: attribute %u with type %u is not supported", attr, type);
        return;
    }
    St().desc[slot] = uint8_t(type);
}

// Entries take effect one at a time through GXSetVtxDesc, so a rejected entry does not stop those
// after it, and attributes absent from the list keep their setting.
void GXSetVtxDescv(const GXVtxDescList* list) {
    GX_LOG_CALL("GXSetVtxDescv(%p)", static_cast<const void*>(list));
    if (!list) {
        Fault("GXSetVtxDescv: no list");
        return;
    }
    for (int i = 0; i < kMaxListEntries; ++i) {
        if (list[i].attr == GX_VA_NULL) return;
        GXSetVtxDesc(list[i].attr, list[i].type);
    }
    Fault("GXSetVtxDescv: no closing GX_VA_NULL in %d entries", kMaxListEntries);
}

// Writes an entry for every slot, including those set to GX_NONE, plus the closing one, so list
// must have room for SLOT_COUNT + 1 entries.
void GXGetVtxDescv(GXVtxDescList* list) {
    GX_LOG_CALL("GXGetVtxDescv(%p)", static_cast<void*>(list));
    if (!list) return;
    State& s = St();
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        // The description belongs to no format, so the normal is always reported as GX_VA_NRM.
        // Setting it back reaches the same slot either way.
        list[slot].attr = slot == SLOT_NRM ? GX_VA_NRM : AttrOf(slot, s.fmt[0][slot]);
        list[slot].type = GXAttrType(s.desc[slot]);
    }
    list[SLOT_COUNT].attr = GX_VA_NULL;
    list[SLOT_COUNT].type = GX_NONE;
}

// The whole combination is checked before anything is stored, so a rejected call leaves the
// earlier format in place. All accepted formats are floats or 8-bit RGBA, which is what lets
// DirectSize and DecodeVertex work without looking at the component type.
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, uint8_t frac) {
    GX_LOG_CALL("GXSetVtxAttrFmt(%u, %u, %u, %u, %u)", fmt, attr, cnt, type, frac);
    int slot = SlotOf(attr);
    bool ok = fmt < GX_MAX_VTXFMT && slot >= 0;
    if (ok) {
        switch (KindOf(slot)) {
            case KIND_POS:
                ok = cnt == GX_POS_XYZ && type == GX_F32;
                break;
            case KIND_NRM:
                ok = (cnt == GX_NRM_XYZ || cnt == GX_NRM_NBT3) && type == GX_F32;
                break;
            case KIND_CLR:
                ok = cnt == GX_CLR_RGBA && type == GX_RGBA8;
                break;
            case KIND_TEX:
                ok = cnt == GX_TEX_ST && type == GX_F32;
                break;
        }
    }
    if (!ok) {
        Fault("GXSetVtxAttrFmt: format %u, attribute %u with count %u and type %u is not supported", fmt, attr, cnt,
              type);
        return;
    }
    AttrFmt& f = St().fmt[fmt][slot];
    f.cnt = cnt;
    f.type = type;
    // Kept so that GXGetVtxAttrFmtv can return it; the decoding here does not use it.
    f.frac = frac;
    f.set = true;
}

void GXSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list) {
    GX_LOG_CALL("GXSetVtxAttrFmtv(%u, %p)", fmt, static_cast<const void*>(list));
    if (!list) {
        Fault("GXSetVtxAttrFmtv: no list");
        return;
    }
    for (int i = 0; i < kMaxListEntries; ++i) {
        if (list[i].attr == GX_VA_NULL) return;
        GXSetVtxAttrFmt(fmt, list[i].attr, list[i].cnt, list[i].compType, list[i].frac);
    }
    Fault("GXSetVtxAttrFmtv: no closing GX_VA_NULL in %d entries", kMaxListEntries);
}

// Lists only the attributes whose format has been set, so the closing entry's place varies and
// list may need up to SLOT_COUNT + 1 entries. A format out of range yields just the closing entry.
void GXGetVtxAttrFmtv(GXVtxFmt fmt, GXVtxAttrFmtList* list) {
    GX_LOG_CALL("GXGetVtxAttrFmtv(%u, %p)", fmt, static_cast<void*>(list));
    if (!list) return;
    int n = 0;
    if (fmt < GX_MAX_VTXFMT) {
        State& s = St();
        for (int slot = 0; slot < SLOT_COUNT; ++slot) {
            const AttrFmt& f = s.fmt[fmt][slot];
            if (!f.set) continue;
            list[n].attr = AttrOf(slot, f);
            list[n].cnt = GXCompCnt(f.cnt);
            list[n].compType = GXCompType(f.type);
            list[n].frac = f.frac;
            ++n;
        }
    } else {
        Fault("GXGetVtxAttrFmtv: vertex format %u out of range", fmt);
    }
    list[n].attr = GX_VA_NULL;
    list[n].cnt = GXCompCnt(0);
    list[n].compType = GXCompType(0);
    list[n].frac = 0;
}

// Stores the pointer, not the data: the array must stay valid until the primitives that index it
// are drawn, which for a recorded list is when it is called. The stride is the distance in bytes
// between items.
void GXSetArray(GXAttr attr, const void* base, uint8_t stride) {
    GX_LOG_CALL("GXSetArray(%u, %p, %u)", attr, base, stride);
    int slot = SlotOf(attr);
    if (slot < 0) {
        Fault("GXSetArray: attribute %u is not supported", attr);
        return;
    }
    State& s = St();
    s.arrayBase[slot] = static_cast<const uint8_t*>(base);
    s.arrayStride[slot] = stride;
}

// Starts a primitive and works out the sequence of data calls each vertex must make. The
// description and the format must stay the same until GXEnd, because ExecutePrimitive reads them
// again there.
void GXBegin(GXPrimitive type, GXVtxFmt fmt, uint16_t count) {
    GX_LOG_CALL("GXBegin(0x%02x, %u, %u)", type, fmt, count);
    State& s = St();
    Assembly& a = s.assembly;
    if (a.open) {
        Fault("GXBegin before the GXEnd of the previous primitive; that primitive is dropped");
        // Has to come before the assembly is reset, since it uses the old headerAt.
        DropPrimitive(s);
    }
    a = Assembly();
    // Set before the checks below, so that after a failed begin the data calls up to GXEnd are
    // ignored quietly instead of being reported as outside a primitive.
    a.open = true;
    a.count = count;
    a.prim = uint8_t(type);
    a.fmt = uint8_t(fmt);
    // Remembered for the whole primitive, so that switching drawing on halfway cannot leave a
    // buffer that holds only its later vertices.
    a.undrawn = !g_Drawing;
    s.immediate.clear();
    if ((type != GX_TRIANGLES && type != GX_LINES) || fmt >= GX_MAX_VTXFMT) {
        Fault("GXBegin: primitive 0x%02x with vertex format %u is not supported; ignored up to GXEnd", type, fmt);
        a.broken = true;
        return;
    }
    // A recorded primitive reads its arrays when the list is called.
    uint32_t size = VertexSize(fmt, "GXBegin", !s.list.open);
    if (size == 0) {
        a.broken = true;
        return;
    }
    bool nbt3 = IsNbt3(s, fmt);
    // Slot order fixes the order of the calls, and DecodeVertex walks the slots the same way. An
    // indexed position, an indexed NBT3 normal and a direct first colour give five steps, 1 + 3 +
    // 1, and 2 + 6 + 4 = 12 bytes.
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (s.desc[slot] == GX_NONE) continue;
        int parts = slot == SLOT_NRM && nbt3 ? 3 : 1;
        if (s.desc[slot] == GX_INDEX16) {
            // NBT3 indices come as one call each.
            for (int k = 0; k < parts; ++k) a.steps[a.stepCount++] = Assembly::Step{uint8_t(slot), GX_INDEX16, uint8_t(k)};
        } else {
            for (int k = 0; k < parts; ++k) a.steps[a.stepCount++] = Assembly::Step{uint8_t(slot), GX_DIRECT, uint8_t(k)};
        }
    }
    if (s.list.open) {
        // Noted before the header is written, so that going back to it removes the header together
        // with the vertices.
        a.headerAt = s.list.used;
        // The format goes into the low three bits of the command byte, where GXCallDisplayList
        // separates it with masks. A count of 300 is written as 01 2C.
        uint8_t header[kHeaderSize] = {uint8_t(uint32_t(type) | uint32_t(fmt)), uint8_t(count >> 8), uint8_t(count)};
        SinkBytes(s, header, kHeaderSize);
    } else if (!a.undrawn) {
        s.immediate.reserve(size_t(count) * size);
    }
}

// Closes the primitive and, outside a display list, draws it from the immediate buffer. In a list
// the bytes are already in place and nothing is drawn.
void GXEnd() {
    GX_LOG_CALL("GXEnd()");
    State& s = St();
    Assembly& a = s.assembly;
    if (!a.open) {
        Fault("GXEnd without GXBegin");
        return;
    }
    a.open = false;
    // A primitive short of vertices is dropped whole, not drawn in part: 5 complete vertices out
    // of 6 draw nothing.
    if (!a.broken && a.done < a.count) {
        Fault("GXEnd after %u of the %u vertices of GXBegin; the primitive is dropped", a.done, a.count);
        a.broken = true;
    }
    if (a.broken) {
        DropPrimitive(s);
        return;
    }
    // An immediate primitive begun undrawn kept no data: drawing turned on
    // since does not draw it.
    if (!s.list.open && !a.undrawn) {
        ExecutePrimitive(a.prim, a.fmt, a.count, s.immediate.data());
        s.immediate.clear();
    }
}

void GXPosition3f32(float x, float y, float z) {
    GX_LOG_CALL("GXPosition3f32(%g, %g, %g)", x, y, z);
    float v[3] = {x, y, z};
    FeedFloats(KIND_POS, v, 3, "GXPosition3f32");
}

void GXPosition1x16(uint16_t index) {
    GX_LOG_CALL("GXPosition1x16(%u)", index);
    FeedIndex(KIND_POS, index, "GXPosition1x16");
}

// With an NBT3 format this is called three times per vertex, and the calls fill nbt[0], nbt[1] and
// nbt[2] in turn.
void GXNormal3f32(float x, float y, float z) {
    GX_LOG_CALL("GXNormal3f32(%g, %g, %g)", x, y, z);
    float v[3] = {x, y, z};
    FeedFloats(KIND_NRM, v, 3, "GXNormal3f32");
}

void GXNormal1x16(uint16_t index) {
    GX_LOG_CALL("GXNormal1x16(%u)", index);
    FeedIndex(KIND_NRM, index, "GXNormal1x16");
}

// The four bytes go out in the order r, g, b, a, which is the order DecodeVertex copies into the
// raw colour.
void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    GX_LOG_CALL("GXColor4u8(%u, %u, %u, %u)", r, g, b, a);
    uint8_t v[4] = {r, g, b, a};
    Feed(KIND_CLR, GX_DIRECT, v, 4, "GXColor4u8");
}

void GXColor1x16(uint16_t index) {
    GX_LOG_CALL("GXColor1x16(%u)", index);
    FeedIndex(KIND_CLR, index, "GXColor1x16");
}

// Carries no coordinate number: successive calls within a vertex fill the described texture slots
// from the lowest up.
void GXTexCoord2f32(float s, float t) {
    GX_LOG_CALL("GXTexCoord2f32(%g, %g)", s, t);
    float v[2] = {s, t};
    FeedFloats(KIND_TEX, v, 2, "GXTexCoord2f32");
}

void GXTexCoord1x16(uint16_t index) {
    GX_LOG_CALL("GXTexCoord1x16(%u)", index);
    FeedIndex(KIND_TEX, index, "GXTexCoord1x16");
}

// Starts recording into the caller's memory, which must stay valid until GXEndDisplayList. Until
// then primitives are written there instead of being drawn.
void GXBeginDisplayList(void* list, uint32_t size) {
    GX_LOG_CALL("GXBeginDisplayList(%p, %u)", list, size);
    State& s = St();
    if (s.list.open) {
        Fault("GXBeginDisplayList while a list is being recorded, ignored");
        return;
    }
    if (s.assembly.open) {
        Fault("GXBeginDisplayList inside GXBegin, ignored");
        return;
    }
    if (!list && size != 0) {
        Fault("GXBeginDisplayList: no memory for %u bytes", size);
        // Recording still opens, with no room, so the matching GXEndDisplayList is accepted. The
        // first write then overflows before it touches the null pointer.
        size = 0;
    }
    s.list = ListSink();
    s.list.open = true;
    s.list.data = static_cast<uint8_t*>(list);
    s.list.capacity = size;
}

// Finishes the recording and returns its length in bytes, padding included, or 0 if it overflowed
// or nothing was recorded.
uint32_t GXEndDisplayList() {
    GX_LOG_CALL("GXEndDisplayList()");
    State& s = St();
    if (!s.list.open) {
        Fault("GXEndDisplayList without GXBeginDisplayList");
        return 0;
    }
    if (s.assembly.open) {
        Fault("GXEndDisplayList before GXEnd; the open primitive is dropped");
        // Needs the list still marked open, as DropPrimitive goes back in the list only in that
        // case.
        DropPrimitive(s);
        s.assembly.open = false;
    }
    ListSink& l = s.list;
    // Pads with zeros to a multiple of 32, and GXCallDisplayList skips zero bytes between
    // commands. 45 bytes used become 64. The padding has to fit as well: with a capacity of 50 the
    // same list overflows and 0 is returned.
    while (!l.overflow && l.used % 32 != 0) {
        uint8_t zero = 0;
        SinkBytes(s, &zero, 1);
    }
    // Only after the padding, since SinkBytes writes to the list only while it is open.
    l.open = false;
    if (l.overflow) {
        Fault("GXEndDisplayList: the list did not fit in its %u bytes", l.capacity);
        return 0;
    }
    return l.used;
}

// Walks the list command by command and draws each primitive as soon as its bounds are checked, so
// what came before a faulty command has already been drawn. The list does not store the vertex
// description: the current one must give the same layout as when it was recorded.
void GXCallDisplayList(const void* list, uint32_t nbytes) {
    GX_LOG_CALL("GXCallDisplayList(%p, %u)", list, nbytes);
    State& s = St();
    if (s.list.open || s.assembly.open) {
        Fault("GXCallDisplayList while %s, ignored",
              s.list.open ? "a list is being recorded" : "a primitive is open");
        return;
    }
    if (!list) {
        if (nbytes) Fault("GXCallDisplayList: no list");
        return;
    }
    const uint8_t* data = static_cast<const uint8_t*>(list);
    uint32_t pos = 0;
    while (pos < nbytes) {
        uint8_t op = data[pos];
        if (op == 0) {
            ++pos;
            continue;
        }
        uint8_t prim = op & 0xF8;
        uint8_t fmt = op & 0x07;
        if (prim != GX_TRIANGLES && prim != GX_LINES) {
            Fault("GXCallDisplayList: unknown command 0x%02x at byte %u; the rest is ignored", op, pos);
            return;
        }
        if (nbytes - pos < kHeaderSize) {
            Fault("GXCallDisplayList: command cut short at byte %u; the rest is ignored", pos);
            return;
        }
        uint32_t count = uint32_t(data[pos + 1]) << 8 | data[pos + 2];
        // Worked out for each command, because each can name a different format. Arrays are
        // required now, as the indices are about to be followed.
        uint32_t size = VertexSize(fmt, "GXCallDisplayList", true);
        if (size == 0) return;
        uint64_t need = uint64_t(count) * size;
        // The header check above keeps this subtraction from wrapping. In a 64-byte list, 3
        // vertices of 12 bytes at position 0 need 36 of the 61 bytes left, and the next command is
        // looked for at 3 + 36 = 39.
        if (need > nbytes - pos - kHeaderSize) {
            Fault("GXCallDisplayList: the %u vertices at byte %u run past the list's %u bytes; the rest is ignored",
                  count, pos, nbytes);
            return;
        }
        ExecutePrimitive(prim, fmt, uint16_t(count), data + pos + kHeaderSize);
        pos += kHeaderSize + uint32_t(need);
    }
}
