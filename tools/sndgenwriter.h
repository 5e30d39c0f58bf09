// The sound generator's file writers, shared by the suites and benchmarks
// that make sound files in code: RIFF WAVE files chunk by chunk, and OGG
// Vorbis files encoded from float samples. The same input gives the same
// bytes (the OGG stream's serial number is fixed).
#pragma once

#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace sndgenwriter {

using Bytes = std::vector<uint8_t>;

inline void PutLE16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void PutLE32(Bytes& out, uint32_t v) {
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}

// A chunk: the identifier, the body's size (little-endian), the body and a pad
// byte when the body's size is odd.
inline Bytes Chunk(const char* id, const Bytes& body) {
    Bytes out(id, id + 4);
    PutLE32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2) out.push_back(0);
    return out;
}

// A 16-byte "fmt " body.
inline Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes out;
    PutLE16(out, tag);
    PutLE16(out, channels);
    PutLE32(out, rate);
    PutLE32(out, rate * channels * bits / 8);
    PutLE16(out, channels * bits / 8);
    PutLE16(out, bits);
    return out;
}

// "RIFF", the size of what follows, "WAVE", then the chunks.
inline Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out = {'R', 'I', 'F', 'F'};
    PutLE32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A plain PCM file: "fmt " and "data" holding the sample bytes as given
// (16-bit words little-endian, 8-bit samples unsigned).
inline Bytes Wav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
    return Riff({Chunk("fmt ", FmtBody(1, channels, rate, bits)), Chunk("data", data)});
}

// Fills count sample frames from the frame first on: buffers[c][i] is channel
// c of frame first + i, in -1..1.
using OggFill = std::function<void(float** buffers, long first, long count)>;

// An OGG Vorbis file of frames sample frames at the encoder's quality (-0.1
// to 1). Empty when the encoder takes no stream of that rate and channels.
inline Bytes Ogg(int channels, long rate, long frames, float quality, const OggFill& fill) {
    Bytes out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    auto append = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&os, &page)) append();
    long done = 0;
    bool eos = false;
    while (!eos) {
        long n = frames - done < 1024 ? frames - done : 1024;
        if (n > 0) {
            float** buffers = vorbis_analysis_buffer(&vd, int(n));
            fill(buffers, done, n);
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    append();
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace sndgenwriter
