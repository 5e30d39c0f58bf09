/*
 * Owns an array of points and moves it to and from an archive. Loading tests the stored count
 * against the stream before it allocates, then reads the points and the eight values in one run
 * and checks for failure at the end. Every failure leaves the pointer null and the count 0, so the
 * two agree whenever Serialize returns.
 */
#include "engine/graphics/shape.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FShape, FResource)

namespace {
// A stored point takes three values, and the eight values follow the points.
const uint32_t kStoredPoint = 12;
// Eight values of 4 bytes, present even when there are no points.
const uint32_t kStoredValues = 32;
// The most points a stored shape may have, for streams of unknown size.
const int32_t kMaxStoredPoints = 0x100000;
}  // namespace

FShape::FShape() : Values{}, m_pVertices(nullptr), m_VertexCount(0) {}

FShape::~FShape() { Empty(); }

void FShape::StaticInitClass() {
    new (ms_pClass, FName("VertexCount"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FShape, m_VertexCount), FName("Info"), 2u);
}

// Pointer and count are cleared together because Serialize compares the count to decide whether to
// reuse the array; a stale count would make it write through a freed pointer.
void FShape::Empty() {
    FtFree(m_pVertices);
    m_pVertices = nullptr;
    m_VertexCount = 0;
}

void FShape::Serialize(FArchive& archive) {
    FResource::Serialize(archive);
    if (archive.IsLoading()) {
        int32_t count = 0;
        archive >> count;
        if (archive.IsFailed()) {
            Empty();
            return;
        }
        int64_t remaining = archive.GetRemaining();
        // Worked out in 64 bits, since a large count times 12 would not fit 32. Ten points need 10
        // * 12 + 32 = 152 bytes, so a stream with 151 left is refused.
        int64_t needed = int64_t(count) * kStoredPoint + kStoredValues;
        // A negative remaining means the size is unknown; then only the fixed limit bounds the
        // allocation.
        if (count < 0 || count > kMaxStoredPoints || (remaining >= 0 && needed > remaining)) {
            wchar_t reason[128];
            FtStrPrintFW(reason, 128, L"FShape: vertex count %d does not fit the stream", count);
            archive.Fail(reason);
            Empty();
            return;
        }
        if (count != m_VertexCount) {
            Empty();
            if (count > 0) {
                unsigned long bytes = static_cast<unsigned long>(count) * sizeof(FVector3);
                m_pVertices = static_cast<FVector3*>(FtMalloc(bytes, L"FShape", FMEM_HEAP_DEFAULT, 4));
                if (!m_pVertices) {
                    archive.Fail(L"FShape: no memory for the points");
                    return;
                }
                FtMemZero(m_pVertices, bytes);
            }
            // Set only once the array exists, so a failed allocation leaves the count at the 0
            // that Empty gave it.
            m_VertexCount = count;
        }
        for (int32_t i = 0; i < count; i++) archive >> m_pVertices[i].x >> m_pVertices[i].y >> m_pVertices[i].z;
        // The second value comes first in the stream; the storing branch must keep the same
        // exchange.
        archive >> Values[1] >> Values[0];
        for (int i = 2; i < 8; i++) archive >> Values[i];
        // The reads above are not checked one by one; this test covers points and values alike.
        // Values keeps whatever was read.
        if (archive.IsFailed()) Empty();
    } else if (archive.IsStoring()) {
        archive << m_VertexCount;
        for (int32_t i = 0; i < m_VertexCount; i++) archive << m_pVertices[i].x << m_pVertices[i].y << m_pVertices[i].z;
        archive << Values[1] << Values[0];
        for (int i = 2; i < 8; i++) archive << Values[i];
    }
}
