// What the MIDI file reader makes of files, for the cross-check against an independent reader:
// per file its tempo map and its notes with their ticks and steps, or the refusal.
//   midi_dump FILE...
#include <cstdio>
#include <vector>

#include "score/midi_file.h"
#include "score/midi_score.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::printf("file %s\n", argv[i]);
        std::vector<uint8_t> bytes;
        if (std::FILE* f = std::fopen(argv[i], "rb")) {
            uint8_t buffer[65536];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        } else {
            std::printf("unreadable\n");
            continue;
        }
        MidiFile file;
        MidiFileError error;
        if (!ReadMidiFile(bytes.data(), bytes.size(), &file, &error)) {
            std::printf("error %llu %s\n", static_cast<unsigned long long>(error.offset), error.message);
            continue;
        }
        MidiClock clock;
        MakeMidiClock(file, &clock);
        for (const MidiEvent& e : file.events) {
            if (e.kind == MidiTempo)
                std::printf("tempo %llu %u\n", static_cast<unsigned long long>(e.tick), static_cast<unsigned>(e.value));
        }
        for (const MidiEvent& e : file.events) {
            if (e.kind == MidiNote)
                std::printf("note %u %u %llu %llu %d %d\n", static_cast<unsigned>(e.channel),
                            static_cast<unsigned>(e.value), static_cast<unsigned long long>(e.tick),
                            static_cast<unsigned long long>(e.endTick), static_cast<int>(MidiTickStep(clock, e.tick)),
                            static_cast<int>(MidiTickStep(clock, e.endTick)));
        }
    }
    return 0;
}
