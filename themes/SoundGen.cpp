// Synthesises the nine event sounds shipped with the program:
//   zw-soundgen <output folder>
// writes SelfLogin.wav ... FTFinish.wav (16-bit mono PCM, 22050 Hz), named
// after the settings keys of the events. Short bell-like tones, so a user can
// tell the events apart without looking.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Samples per second, also written into every file header.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Note {
    double start;      // seconds from the beginning
    double frequency;  // Hz
    double length;     // seconds until it has died away
    double level;      // 0..1
};

struct Sound {
    const char *name;
    std::vector<Note> notes;
};

// A soft bell: a few harmonics under a quick attack and an exponential decay.
std::vector<int16_t> render(const std::vector<Note> &notes)
{
    // The sound lasts until the latest note end. For SelfLogin that is max(0.35, 0.12 + 0.60) =
    // 0.72 s, so count is 15876 + 1 = 15877.
    double total = 0;
    for (const Note &n : notes)
        total = std::max(total, n.start + n.length);
    const size_t count = size_t(total * kRate) + 1;
    std::vector<double> mix(count, 0.0);
    for (const Note &n : notes) {
        const size_t first = size_t(n.start * kRate);
        const size_t length = size_t(n.length * kRate);
        // Stops at count, so rounding can never write past the mix.
        for (size_t i = 0; i < length && first + i < count; ++i) {
            const double t = double(i) / kRate;
            // Rises linearly over 4 ms; at t = 0.002 the gain is 0.5.
            const double attack = std::min(1.0, t / 0.004);
            // At the note's end, exp(-5) ≈ 0.0067 of the start level remains.
            const double decay = std::exp(-5.0 * t / n.length);
            const double tail = std::min(1.0, (n.length - t) / 0.01);   // no click at the end
            const double w = 2 * kPi * n.frequency * t;
            // The second harmonic fades faster through its own exp(-3t), while the third stays at
            // a fixed 0.12.
            const double tone = std::sin(w) + 0.35 * std::sin(2 * w) * std::exp(-3 * t) + 0.12 * std::sin(3 * w);
            mix[first + i] += n.level * attack * decay * tail * tone;
        }
    }
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        // Overlapping notes can exceed 1, so the mix is halved and clamped. Scaling by 32000 keeps
        // every value inside int16.
        const double v = std::max(-1.0, std::min(1.0, mix[i] * 0.5));
        samples[i] = int16_t(std::lround(v * 32000));
    }
    return samples;
}

// WAV stores numbers little-endian, low byte first; put32 below does the same for four bytes.
void put16(std::string &out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void put32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

bool writeWave(const std::string &path, const std::vector<int16_t> &samples)
{
    // Two bytes per mono sample. The RIFF size adds 36: 4 for "WAVE", 24 for the fmt chunk and 8
    // for the data chunk header.
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    std::string out;
    out += "RIFF";
    put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);               // PCM
    put16(out, 1);               // mono
    put32(out, kRate);
    put32(out, kRate * 2);       // bytes per second
    put16(out, 2);               // block align
    put16(out, 16);              // bits per sample
    out += "data";
    put32(out, dataSize);
    for (int16_t s : samples)
        put16(out, uint16_t(s));
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // The fclose result counts too, since buffered bytes may only fail to reach the file at close.
    return std::fclose(file) == 0 && ok;
}

// Equal-tempered note frequencies.
double note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }
// Semitone offsets from A4 at 440 Hz: note(3) ≈ 523.25 Hz for C5, and note(-9) ≈ 261.63 Hz for C4.
const double C5 = note(3), D5 = note(5), E5 = note(7), Fs5 = note(9), G5 = note(10), A4 = note(0),
             C6 = note(15), E6 = note(19), G6 = note(22), C4 = note(-9), G4 = note(-2), C7 = note(27);

}  // namespace

int main(int argc, char **argv)
{
    // Exit code 2 for a wrong argument count; 1 below for file system errors.
    if (argc != 2) {
        std::fprintf(stderr, "usage: zw-soundgen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // EEXIST is accepted, so an existing folder is reused and its files are overwritten.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "zw-soundgen: cannot create %s\n", folder.c_str());
        return 1;
    }
    // Each note is {start, frequency, length, level}. The logout and leave sounds play their login
    // and enter notes in reverse order.
    const std::vector<Sound> sounds = {
        {"SelfLogin", {{0.00, C5, 0.35, 0.8}, {0.12, G5, 0.60, 0.8}}},
        {"SelfLogout", {{0.00, G5, 0.35, 0.8}, {0.12, C5, 0.60, 0.8}}},
        {"Lobby", {{0.00, E6, 0.45, 0.6}}},
        {"LobbyLogout", {{0.00, A4, 0.45, 0.6}}},
        {"RoomEnter", {{0.00, D5, 0.25, 0.7}, {0.09, Fs5, 0.45, 0.7}}},
        {"RoomLeave", {{0.00, Fs5, 0.25, 0.7}, {0.09, D5, 0.45, 0.7}}},
        {"PrvMsg", {{0.00, C6, 0.30, 0.6}, {0.08, E6, 0.30, 0.6}, {0.16, G6, 0.55, 0.6}}},
        {"FTReceive", {{0.00, C4, 0.12, 0.9}, {0.16, C4, 0.12, 0.9}, {0.16, G4, 0.15, 0.4}}},
        {"FTFinish", {{0.00, C5, 0.25, 0.6}, {0.08, E5, 0.25, 0.6}, {0.16, G5, 0.25, 0.6}, {0.24, C6, 0.40, 0.6},
                      {0.24, C7, 0.30, 0.15}}},
    };
    for (const Sound &sound : sounds) {
        const std::string path = folder + "/" + sound.name + ".wav";
        // The first failed write ends the program with code 1, leaving the files already written
        // in place.
        if (!writeWave(path, render(sound.notes))) {
            std::fprintf(stderr, "zw-soundgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
