// sndgen RECIPE OUT [RECIPE OUT]...: writes a sound the project makes itself
// from a JSON recipe of layers (content/README.md gives the schema): a WAV file (8 or
// 16 bits, mono or stereo) or an OGG Vorbis file. The same recipe gives the
// same bytes. Exit status: 0 written, 1 a bad recipe or an output that cannot
// be written (one line on stderr naming the file), 2 wrong arguments.
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/sndgenwriter.h"

namespace sndgen {

using Json = nlohmann::json;

constexpr double kMaxSeconds = 60.0;
// The messages in Parse and Make spell out 16 layers and 1 MiB, so they must change together with
// these limits.
constexpr size_t kMaxLayers = 16;
constexpr size_t kMaxRecipeBytes = 1 << 20;

// One voice of the sound, with times in seconds and frequencies in hertz. Parse sets every field;
// the -1 values only mark those whose default depends on other fields, and Render doesn't
// interpret them.
struct Layer {
    std::string wave;
    double frequency = 440.0, sweep = -1.0, gain = 1.0;
    double attack = 0.0, hold = -1.0, decay = 0.0, start = 0.0, length = -1.0, pan = 0.0;
    uint32_t seed = 1;
};

struct Recipe {
    std::string format;
    uint32_t rate = 0, channels = 1, bits = 16;
    double length = 0.0;
    std::vector<Layer> layers;
};

// Thrown by the parsing and encoding steps and caught in Make, which puts the recipe's path before
// the reason.
struct Failure {
    std::string reason;
};

// Reads an optional or required number within low..high, both ends included. The fallback is
// returned without a range check, so a caller can pass a derived default that lies outside the
// limits for written values.
double Number(const Json& object, const char* key, double low, double high, double fallback, bool required = false) {
    if (!object.contains(key)) {
        if (required) throw Failure{std::string("\"") + key + "\" is missing"};
        return fallback;
    }
    const Json& v = object[key];
    if (!v.is_number()) throw Failure{std::string("\"") + key + "\" is not a number"};
    double d = v.get<double>();
    // The finite test is separate because a NaN would pass both comparisons.
    if (!std::isfinite(d) || d < low || d > high) {
        char text[160];
        snprintf(text, sizeof text, "\"%s\" lies outside %g..%g", key, low, high);
        throw Failure{text};
    }
    return d;
}

// Refusing unknown keys makes a misspelled one an error; otherwise its default would silently
// apply.
void OnlyKeys(const Json& object, const std::set<std::string>& keys, const char* where) {
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!keys.count(it.key())) throw Failure{"unknown key \"" + it.key() + "\" in " + where};
}

// Checks the whole recipe and fills in the defaults, so that Render can use the fields without
// testing them. The first problem found throws a Failure.
Recipe Parse(const std::string& text) {
    // With exceptions turned off, a syntax error comes back as a discarded value, so Make needs to
    // catch only Failure.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) throw Failure{"not a JSON text"};
    if (!root.is_object()) throw Failure{"the recipe is not a JSON object"};
    OnlyKeys(root, {"format", "rate", "channels", "bits", "length", "layers"}, "the recipe");
    Recipe r;
    if (!root.contains("format") || !root["format"].is_string()) throw Failure{"\"format\" is \"wav\" or \"ogg\""};
    r.format = root["format"].get<std::string>();
    if (r.format != "wav" && r.format != "ogg") throw Failure{"\"format\" is \"wav\" or \"ogg\""};
    r.rate = uint32_t(Number(root, "rate", 1000, 192000, 0, true));
    // The conversion above drops a fraction, so 44100.5 became 44100 and differs from the original
    // here.
    if (root["rate"].get<double>() != double(r.rate)) throw Failure{"\"rate\" is a whole number"};
    r.channels = uint32_t(Number(root, "channels", 1, 2, 1));
    r.bits = uint32_t(Number(root, "bits", 8, 16, 16));
    if (r.bits != 8 && r.bits != 16) throw Failure{"\"bits\" is 8 or 16"};
    if (r.format == "ogg" && r.bits != 16) throw Failure{"an OGG recipe has 16 bits"};
    r.length = Number(root, "length", 0.001, kMaxSeconds, 0, true);
    if (!root.contains("layers") || !root["layers"].is_array() || root["layers"].empty() ||
        root["layers"].size() > kMaxLayers)
        throw Failure{"\"layers\" is an array of 1 to 16 layers"};
    for (const Json& l : root["layers"]) {
        if (!l.is_object()) throw Failure{"a layer is not a JSON object"};
        OnlyKeys(l, {"wave", "frequency", "sweep", "gain", "attack", "hold", "decay", "start", "length", "pan", "seed"},
                 "a layer");
        Layer layer;
        if (!l.contains("wave") || !l["wave"].is_string()) throw Failure{"a layer's \"wave\" is missing"};
        layer.wave = l["wave"].get<std::string>();
        if (layer.wave != "sine" && layer.wave != "square" && layer.wave != "triangle" && layer.wave != "noise")
            throw Failure{"\"wave\" is sine, square, triangle or noise, not \"" + layer.wave + "\""};
        // Half the sample rate is the highest frequency samples can carry, so it bounds both ends
        // of a sweep.
        double nyquist = r.rate / 2.0;
        layer.frequency = Number(l, "frequency", 0, nyquist, 440.0, layer.wave != "noise");
        // Without a sweep the end frequency equals the start, which keeps the pitch constant.
        layer.sweep = Number(l, "sweep", 0, nyquist, layer.frequency);
        layer.gain = Number(l, "gain", 0, 1, 1.0);
        layer.start = Number(l, "start", 0, r.length, 0.0);
        // The default runs to the end of the sound. A layer that starts exactly there gets length
        // 0 and adds no samples.
        layer.length = Number(l, "length", 0.001, kMaxSeconds, r.length - layer.start);
        layer.attack = Number(l, "attack", 0, kMaxSeconds, 0.0);
        layer.decay = Number(l, "decay", 0, kMaxSeconds, 0.0);
        // Read after length, attack and decay because the default is what they leave: length 1,
        // attack 0.1 and decay 0.3 hold for 0.6. When attack and decay together exceed the length,
        // the hold is 0 and the layer is cut off before its envelope ends.
        layer.hold = Number(l, "hold", 0, kMaxSeconds, std::max(0.0, layer.length - layer.attack - layer.decay));
        layer.pan = Number(l, "pan", -1, 1, 0.0);
        layer.seed = uint32_t(Number(l, "seed", 0, 4294967295.0, 1));
        r.layers.push_back(layer);
    }
    return r;
}

// Interleaved samples in -1..1.
std::vector<double> Render(const Recipe& r) {
    const size_t frames = size_t(std::llround(r.length * r.rate));
    std::vector<double> out(frames * r.channels, 0.0);
    for (const Layer& l : r.layers) {
        size_t first = size_t(std::llround(l.start * r.rate));
        size_t count = size_t(std::llround(l.length * r.rate));
        double phase = 0.0;
        uint32_t noise = l.seed;
        // Panning only lowers the opposite side: pan 0.5 gives left 0.5 and right 1. A mono sound
        // ignores it.
        double left = l.pan > 0 ? 1.0 - l.pan : 1.0, right = l.pan < 0 ? 1.0 + l.pan : 1.0;
        // A layer longer than the rest of the sound is cut at the last frame.
        for (size_t i = 0; i < count && first + i < frames; i++) {
            double t = double(i) / r.rate;
            // Time counts from the layer's own start. An attack or decay of 0 makes its condition
            // false, so its division by zero is never reached. After the decay the layer is
            // silent, even if its length goes on.
            double envelope = t < l.attack                       ? t / l.attack
                              : t < l.attack + l.hold            ? 1.0
                              : t < l.attack + l.hold + l.decay ? 1.0 - (t - l.attack - l.hold) / l.decay
                                                                 : 0.0;
            double cycle = phase - std::floor(phase);
            double v;
            if (l.wave == "sine") {
                v = std::sin(2 * M_PI * cycle);
            } else if (l.wave == "square") {
                v = cycle < 0.5 ? 1.0 : -1.0;
            } else if (l.wave == "triangle") {
                // Rises from -1 at cycle 0 to 1 at 0.5, then falls back to -1.
                v = cycle < 0.5 ? 4 * cycle - 1 : 3 - 4 * cycle;
            } else {
                // The 32-bit value wraps by design, and the same seed repeats the same noise. The
                // upper 24 bits are scaled to -1 up to just below 1.
                noise = noise * 1664525u + 1013904223u;
                v = double(noise >> 8) / double(1 << 23) - 1.0;
            }
            // The frequency moves linearly and reaches the sweep value on the layer's last sample:
            // 440 to 880 over three samples gives 440, 660, 880. The test on count avoids dividing
            // by zero for a single sample. Since count is the uncut length, a layer cut short
            // stops before the end frequency.
            double f = l.frequency + (l.sweep - l.frequency) * (count > 1 ? double(i) / double(count - 1) : 0.0);
            // Adding up the phase keeps the wave continuous while the frequency changes. It
            // advances after the sample is taken, so each layer begins at phase 0.
            phase += f / r.rate;
            v *= l.gain * envelope;
            size_t at = (first + i) * r.channels;
            if (r.channels == 1) {
                out[at] += v;
            } else {
                out[at] += v * left;
                out[at + 1] += v * right;
            }
        }
    }
    // Layers add up and can pass full scale. Clamping after the sum keeps the integer conversions
    // in Wav within range.
    for (double& v : out) v = std::clamp(v, -1.0, 1.0);
    return out;
}

// Full scale is symmetric: 16-bit samples span -32767 to 32767, and 8-bit ones 1 to 255 with
// silence at 128.
std::vector<uint8_t> Wav(const Recipe& r, const std::vector<double>& samples) {
    std::vector<uint8_t> data;
    for (double v : samples) {
        if (r.bits == 16) sndgenwriter::PutLE16(data, uint16_t(int16_t(std::lround(v * 32767.0))));
        else data.push_back(uint8_t(std::lround(v * 127.0) + 128));
    }
    return sndgenwriter::Wav(uint16_t(r.channels), r.rate, uint16_t(r.bits), data);
}

// Splits the interleaved samples into the encoder's separate channel buffers as it asks for them.
// An empty result becomes a Failure, so no output is created.
std::vector<uint8_t> Ogg(const Recipe& r, const std::vector<double>& samples) {
    std::vector<uint8_t> out =
        sndgenwriter::Ogg(int(r.channels), long(r.rate), long(samples.size() / r.channels), 0.5f,
                          [&](float** buffers, long first, long count) {
                              for (long i = 0; i < count; i++)
                                  for (uint32_t c = 0; c < r.channels; c++)
                                      buffers[c][i] = float(samples[size_t(first + i) * r.channels + c]);
                          });
    if (out.empty()) throw Failure{"the encoder takes no stream of this rate"};
    return out;
}

// Written under a temporary name beside the output and renamed into place.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason) {
    // mkstemp replaces the six X's in place. Staying in the output's folder keeps the rename on
    // one file system.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        reason = "cannot be written";
        return false;
    }
    // The temporary is private; the output gets the permissions a new file gets.
    mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old value is put back at once.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    // A short write counts as a failure, and so does an error that shows only at close. The rename
    // comes last, so an existing output stays intact until the new bytes are complete.
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ok = (close(fd) == 0) && ok;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temp.c_str());
        reason = "cannot be written";
    }
    return ok;
}

// True when both paths name one file: an existing one however the path
// spells it, or one still to be written by the same absolute path.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // This comparison needs existing files; for an output not yet made, the normalized absolute
    // paths decide.
    if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
    std::filesystem::path first = std::filesystem::absolute(a, ec).lexically_normal();
    if (ec) return false;
    std::filesystem::path second = std::filesystem::absolute(b, ec).lexically_normal();
    return !ec && first == second;
}

// One recipe to one output: 0 written, 1 refused (one line on stderr).
int Make(const std::string& recipePath, const std::string& outPath) {
    std::error_code ec;
    // Checked before reading, because the final rename would replace the recipe itself, or a
    // device or other special file, with the sound.
    if (std::filesystem::exists(outPath, ec) &&
        (std::filesystem::equivalent(recipePath, outPath, ec) || !std::filesystem::is_regular_file(outPath, ec))) {
        fprintf(stderr, "sndgen: %s: the output is the recipe or not a regular file\n", outPath.c_str());
        return 1;
    }
    std::ifstream in(recipePath, std::ios::binary);
    if (!in) {
        fprintf(stderr, "sndgen: %s: cannot be read\n", recipePath.c_str());
        return 1;
    }
    std::string text;
    // One byte more than the limit is requested, so an oversized recipe shows itself without being
    // read whole.
    text.resize(kMaxRecipeBytes + 1);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > kMaxRecipeBytes) {
        fprintf(stderr, "sndgen: %s: a recipe is at most 1 MiB\n", recipePath.c_str());
        return 1;
    }
    try {
        Recipe recipe = Parse(text);
        std::vector<double> samples = Render(recipe);
        std::vector<uint8_t> bytes = recipe.format == "wav" ? Wav(recipe, samples) : Ogg(recipe, samples);
        std::string reason;
        if (!Write(outPath, bytes, reason)) {
            fprintf(stderr, "sndgen: %s: %s\n", outPath.c_str(), reason.c_str());
            return 1;
        }
    } catch (const Failure& f) {
        fprintf(stderr, "sndgen: %s: %s\n", recipePath.c_str(), f.reason.c_str());
        return 1;
    }
    return 0;
}

}  // namespace sndgen

// Several pairs are made in turn, the first that fails ending the run; an
// output named twice, or named as another pair's recipe, makes nothing.
int main(int argc, char** argv) {
    using namespace sndgen;
    // With the program's name counted, complete pairs make argc odd.
    if (argc < 3 || argc % 2 == 0) {
        fprintf(stderr,
                "usage: sndgen RECIPE OUT [RECIPE OUT]...\nWrites the WAV or OGG file a JSON recipe describes.\n");
        return 2;
    }
    // All pairs are compared before the first is made, since an early output could overwrite a
    // later recipe. Outputs are compared once per pair of pairs (j > i), but each output against
    // every other pair's recipe; Make checks a pair's own recipe.
    for (int i = 1; i < argc; i += 2) {
        for (int j = 1; j < argc; j += 2) {
            if (j > i && SameFile(argv[i + 1], argv[j + 1])) {
                fprintf(stderr, "sndgen: %s: the output is named twice; nothing is written\n", argv[i + 1]);
                return 1;
            }
            if (j != i && SameFile(argv[i + 1], argv[j])) {
                fprintf(stderr, "sndgen: %s: the output is the recipe %s; nothing is written\n", argv[i + 1], argv[j]);
                return 1;
            }
        }
    }
    for (int i = 1; i < argc; i += 2) {
        if (Make(argv[i], argv[i + 1]) != 0) return 1;
    }
    return 0;
}
