/*
 * Tests of sound loading and playback. Each fixture test makes its sounds with sox in a temporary
 * folder that is also the working folder, loads them through a SoundManager, and reads back the
 * OpenAL buffer and source by casting the returned Sound_Abstract to Sound_OpenAL. SetUp puts the
 * audio library on its null driver, so no hardware is needed. Death tests run the load in a child
 * process and match the fatal report on stderr. Tests that need another driver or configuration
 * play in a fresh process, because the library reads these once per process. mixDownToStereo is
 * also checked directly on byte vectors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <AL/al.h>

#include "DataPack.h"
#include "OutputCapture.h"
#include "SoundManager.h"
#include "Sound_OpenAL.h"
#include "TestFiles.h"
#include "Utils.h"

using testing::ExitedWithCode;

namespace {

// Sounds made for each test with sox in a fresh folder, which is also the
// working folder, so that names are short and relative.
class SoundTest : public testing::Test {
protected:
    void SetUp() override {
        // Overwrites any inherited driver choice so that each SoundManager made afterwards opens
        // the null output; it must be set before the manager is created.
        setenv("ALSOFT_DRIVERS", "null", 1);
        // Relative sound names used by the tests resolve inside the temporary folder; an ASSERT in
        // SetUp stops the test before its body runs.
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
    }

    // Leaves the temporary folder before the fixture and its folder member are destroyed, so the
    // working folder does not stay inside it.
    void TearDown() override { ASSERT_EQ(chdir("/"), 0); }

    // synth arguments, e.g. "-r 22050 -c 1 mono.ogg synth 0.3 sine 440".
    static void makeSound(const std::string& arguments) {
        // -q silences sox and -n gives it no input file, so the synth effect makes the whole
        // sound; a non-zero exit fails the test and prints the arguments.
        ASSERT_EQ(std::system(("sox -q -n " + arguments).c_str()), 0) << arguments;
    }

    // Gives access to the OpenAL buffer and source handles of a loaded sound; the cast is not
    // checked.
    static Sound_OpenAL* asOpenAL(Sound_Abstract* sound) { return static_cast<Sound_OpenAL*>(sound); }

    static ALint bufferProperty(Sound_Abstract* sound, ALenum property) {
        // Stays 0 if the query writes nothing.
        ALint value = 0;
        alGetBufferi(asOpenAL(sound)->buffer, property, &value);
        return value;
    }

    static ALint sourceInt(Sound_Abstract* sound, ALenum property) {
        // Starts at -1, so a query that writes nothing cannot be mistaken for AL_FALSE (0).
        ALint value = -1;
        alGetSourcei(asOpenAL(sound)->source, property, &value);
        return value;
    }

    static ALfloat sourceFloat(Sound_Abstract* sound, ALenum property) {
        ALfloat value = -1.0f;
        alGetSourcef(asOpenAL(sound)->source, property, &value);
        return value;
    }

    // A mono Ogg tone of that many seconds, loaded by the manager.
    static Sound_Abstract* loadTone(SoundManager& manager, const std::string& seconds) {
        // The file name is fixed, and the manager caches by name, so a second call in the same
        // test returns the sound already loaded under that name.
        makeSound("-r 22050 -c 1 tone.ogg synth " + seconds + " sine 440");
        return manager.getSound("tone.ogg");
    }

    testfiles::TempDir folder;
};

using SoundDeathTest = SoundTest;

// A fatal report of the sound loader; the audio library may add a line of its
// own after it as the program ends.
std::string soundReportPattern(const char* condition, const char* message) {
    std::string pattern = testfiles::fatalReportPattern("vellux_src/Sound_OpenAL", condition, message);
    pattern.pop_back();
    return pattern;
}

// Largest absolute sample of a 16-bit PCM WAV file's data chunk.
int peakOfWave(const std::string& bytes) {
    // Skips the 12-byte RIFF header ("RIFF", total size, "WAVE") to reach the first chunk.
    size_t at = 12;
    // Walks the chunks, each an 8-byte header (4-byte id, 4-byte little-endian size) followed by
    // its body.
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        // The top byte is widened to uint32_t before the 24-bit shift so that a byte of 0x80 or
        // more does not shift into the sign of an int.
        const uint32_t size = static_cast<unsigned char>(bytes[at + 4]) |
                              static_cast<unsigned char>(bytes[at + 5]) << 8 |
                              static_cast<unsigned char>(bytes[at + 6]) << 16 |
                              static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 7])) << 24;
        if (id == "data") {
            int peak = 0;
            // Stops at whichever comes first, the end of the chunk or the end of the bytes, two
            // bytes per sample; the fmt chunk is not read, so 16-bit samples are assumed.
            for (size_t i = at + 8; i + 1 < bytes.size() && i + 1 < at + 8 + size; i += 2) {
                // Low byte first, then the cast to int16_t restores the sign: bytes 0x00, 0x80
                // give -32768.
                const int16_t sample = static_cast<int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                            static_cast<unsigned char>(bytes[i + 1]) << 8);
                // Widening to int before abs lets -32768 give 32768 instead of overflowing.
                peak = std::max(peak, std::abs(static_cast<int>(sample)));
            }
            return peak;
        }
        at += 8 + size;
    }
    // No data chunk gives -1, which fails any check for a positive peak.
    return -1;
}

// Encodes each sample low byte first. The cast to uint16_t makes the shift drop no sign bits: -2
// (0xfffe) gives the bytes 0xfe, 0xff.
std::vector<char> littleEndianSamples(const std::vector<int16_t>& samples) {
    std::vector<char> bytes;
    for (const int16_t sample : samples) {
        bytes.push_back(static_cast<char>(sample & 0xff));
        bytes.push_back(static_cast<char>((static_cast<uint16_t>(sample) >> 8) & 0xff));
    }
    return bytes;
}

} // namespace

TEST_F(SoundTest, EachFormatGivesABufferOfItsChannelsRateAndLength) {
    struct Case {
        const char* name;
        const char* synth;
        int channels;
        int frequency;
        double seconds;
    };
    // six.ogg has six channels but expects a two-channel buffer, because sounds with more than two
    // channels are mixed down to stereo. LOUD.OGG still loads as mono at 16000 Hz through the Ogg
    // decoder, so its upper-case extension is matched.
    const Case cases[] = {
        {"mono.ogg", "-r 22050 -c 1 mono.ogg synth 0.3 sine 440", 1, 22050, 0.3},
        {"stereo.ogg", "-r 44100 -c 2 stereo.ogg synth 0.4 sine 300", 2, 44100, 0.4},
        {"six.ogg", "-r 48000 -c 6 six.ogg synth 0.5 sine 500", 2, 48000, 0.5},
        {"LOUD.OGG", "-r 16000 -c 1 LOUD.OGG synth 0.2 sine 700", 1, 16000, 0.2},
        {"tone.wav", "-r 11025 -c 1 -b 16 tone.wav synth 0.3 sine 660", 1, 11025, 0.3},
        {"wide.wav", "-r 8000 -c 2 -b 16 wide.wav synth 0.25 sine 220", 2, 8000, 0.25},
    };
    // Every file exists before the manager is made and before the first load.
    for (const Case& c : cases) {
        makeSound(c.synth);
    }
    SoundManager manager("korvel_tests");
    for (const Case& c : cases) {
        Sound_Abstract* const sound = manager.getSound(c.name);
        EXPECT_EQ(bufferProperty(sound, AL_CHANNELS), c.channels) << c.name;
        EXPECT_EQ(bufferProperty(sound, AL_BITS), 16) << c.name;
        EXPECT_EQ(bufferProperty(sound, AL_FREQUENCY), c.frequency) << c.name;
        // Bytes / (2 bytes × channels × rate) gives seconds: mono 22050 Hz for 0.3 s is 13230
        // bytes, and 13230 / 44100 = 0.3. The 0.01 tolerance allows for decoder padding.
        const double seconds = bufferProperty(sound, AL_SIZE) / (2.0 * c.channels * c.frequency);
        EXPECT_NEAR(seconds, c.seconds, 0.01) << c.name;
    }
}

TEST_F(SoundTest, CacheIsKeyedByTheNameExactlyAsAsked) {
    makeSound("-r 22050 -c 1 tone.ogg synth 0.1 sine 440");
    // Same data under other names, to show that the cache looks at the name and not at the file.
    ASSERT_EQ(std::system("cp tone.ogg TONE.OGG && cp tone.ogg ogg"), 0);
    SoundManager manager("korvel_tests");
    Sound_Abstract* const sound = manager.getSound("tone.ogg");
    EXPECT_EQ(manager.getSound("tone.ogg"), sound);
    // The same file reached through another spelling of its path is loaded again as a new sound.
    EXPECT_NE(manager.getSound("./tone.ogg"), sound);
    Sound_Abstract* const upper = manager.getSound("TONE.OGG");
    EXPECT_NE(upper, sound);
    EXPECT_EQ(manager.getSound("TONE.OGG"), upper);
}

TEST_F(SoundDeathTest, ShortNameTakesTheLibraryRoad) {
    // "ogg" holds Ogg data but is too short a name for the Ogg decoder, and the
    // audio library does not read Ogg.
    makeSound("-r 22050 -c 1 tone.ogg synth 0.1 sine 440");
    ASSERT_EQ(std::system("cp tone.ogg ogg"), 0);
    const auto load = [] {
        SoundManager manager("korvel_tests");
        manager.getSound("ogg");
    };
    // The loader's report names the file, followed by the library's own message, under a condition
    // of false.
    EXPECT_EXIT(load(), ExitedWithCode(1), testing::ContainsRegex("Condition: false\nMessage: ogg: "));
}

TEST_F(SoundDeathTest, UnreadableSoundsAreFatal) {
    testfiles::writeFile("text.ogg", "this is not a sound");
    testfiles::writeFile("text.wav", "this is not a sound either");
    struct Case {
        const char* name;
        std::string stderrPattern;
    };
    // Ogg failures print the decoder's own line before the report; WAV failures come through the
    // library and put its message after the file name.
    const Case cases[] = {
        {"missing.ogg", "Cannot open missing\\.ogg for reading\\.\\.\\.\n(.|\n)*" +
                            soundReportPattern("false", "cannot open ogg file for reading")},
        {"text.ogg", "Error opening text\\.ogg for decoding\n(.|\n)*" +
                         soundReportPattern("false", "error opening ogg file for decoding")},
        {"missing.wav", "Condition: false\nMessage: missing\\.wav: [^\n]+\n"},
        {"text.wav", "Condition: false\nMessage: text\\.wav: [^\n]+\n"},
    };
    for (const Case& c : cases) {
        // EXPECT_EXIT runs the lambda in a child process, so each case gets a fresh manager and
        // its own fatal exit.
        const auto load = [&c] {
            SoundManager manager("korvel_tests");
            manager.getSound(c.name);
        };
        EXPECT_EXIT(load(), ExitedWithCode(1), testing::ContainsRegex(c.stderrPattern)) << c.name;
    }
}

TEST_F(SoundDeathTest, DataPackServesTheLibraryRoad) {
    makeSound("-r 11025 -c 1 -b 16 packed.wav synth 0.2 sine 440");
    DataPack::saveFilesInDataPack({"packed.wav"}, "sounds.pack", false);
    // Removing the source file means the sound can only come from the pack.
    ASSERT_EQ(std::remove("packed.wav"), 0);
    DataPack pack("sounds.pack", false);
    // A process-wide setting that the loader consults; it is reset at the end so that later tests
    // load from disk.
    DataPack::defaultDataPack = &pack;
    {
        SoundManager manager("korvel_tests");
        Sound_Abstract* const sound = manager.getSound("packed.wav");
        EXPECT_EQ(bufferProperty(sound, AL_FREQUENCY), 11025);
        // Mono 16-bit: 0.2 s at 11025 Hz is 4410 bytes, and 4410 / 2 / 11025 = 0.2.
        EXPECT_NEAR(bufferProperty(sound, AL_SIZE) / 2.0 / 11025, 0.2, 0.01);
    }
    const auto loadMissing = [] {
        SoundManager manager("korvel_tests");
        manager.getSound("absent.wav");
    };
    // A name absent from the pack gives no file descriptor, and the loader reports this as fatal.
    EXPECT_EXIT(loadMissing(), ExitedWithCode(1),
                testing::ContainsRegex(soundReportPattern("fileDesc != NULL", "Sound missing in datapack")));
    DataPack::defaultDataPack = nullptr;
}

TEST_F(SoundTest, PlayStopAndPlayingState) {
    SoundManager manager("korvel_tests");
    Sound_Abstract* const sound = loadTone(manager, "0.4");
    // A new source does not loop, which is what lets the sound end by itself below.
    EXPECT_EQ(sourceInt(sound, AL_LOOPING), AL_FALSE);
    EXPECT_FALSE(sound->isPlaying());

    sound->play(false);
    EXPECT_TRUE(sound->isPlaying());
    sound->stop();
    EXPECT_FALSE(sound->isPlaying());

    // Played once without looping, it ends by itself.
    sound->play(false);
    const int64_t start = Utils::getMicrosecondTime();
    // Polls every 10 ms, giving up after 5 s (5,000,000 µs), so a sound that never stops fails the
    // test instead of hanging it.
    while (sound->isPlaying() && Utils::getMicrosecondTime() - start < 5000000) {
        Utils::sleepMs(10);
    }
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_EQ(sourceInt(sound, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(SoundTest, PlayAndWaitBlocksForTheSoundsLength) {
    SoundManager manager("korvel_tests");
    Sound_Abstract* const sound = loadTone(manager, "0.4");
    const int64_t start = Utils::getMicrosecondTime();
    // With true, play returns only when the sound has ended.
    sound->play(true);
    const int64_t elapsed = Utils::getMicrosecondTime() - start;
    // 300000 µs for a 0.4 s tone leaves a margin for timer and mixing granularity.
    EXPECT_GE(elapsed, 300000);
    EXPECT_FALSE(sound->isPlaying());
}

TEST_F(SoundTest, PlayingAgainRestartsFromTheBeginning) {
    SoundManager manager("korvel_tests");
    Sound_Abstract* const sound = loadTone(manager, "1.0");
    sound->play(false);
    Utils::sleepMs(400);
    const ALfloat before = sourceFloat(sound, AL_SEC_OFFSET);
    // Playing a sound that is already playing rewinds it: the offset drops from past 0.2 s to
    // under 0.1 s.
    sound->play(false);
    const ALfloat after = sourceFloat(sound, AL_SEC_OFFSET);
    EXPECT_GT(before, 0.2f);
    EXPECT_LT(after, 0.1f);
    EXPECT_TRUE(sound->isPlaying());
}

TEST_F(SoundTest, VolumeIsTheGainInSteps256) {
    SoundManager manager("korvel_tests");
    Sound_Abstract* const sound = loadTone(manager, "0.1");
    EXPECT_EQ(sourceFloat(sound, AL_GAIN), 1.0f);
    // The gain is volume / 256, so 255 gives 0.99609375 and never reaches the initial 1.0. Each
    // case divides by a power of two, which is why exact float equality holds.
    const std::pair<unsigned char, float> cases[] = {{128, 0.5f}, {255, 0.99609375f}, {0, 0.0f}, {64, 0.25f}};
    for (const auto& c : cases) {
        sound->setVolume(c.first);
        EXPECT_EQ(sourceFloat(sound, AL_GAIN), c.second) << int(c.first);
    }
}

TEST(SoundMixTest, ChannelsAreMixedToTheirSideOfTheStereoPair) {
    struct Case {
        int channels;
        std::vector<int16_t> frame;
        int16_t left;
        int16_t right;
    };
    // The expectations fit a weighted average per side: a channel of one side counts fully, and a
    // middle channel (C, LFE) counts half to each side. With three channels, left = (2·900 + 300)
    // / 3 = 700. Full-scale inputs stay at full scale.
    const Case cases[] = {
        // L C R
        {3, {900, 300, -900}, 700, -500},
        // FL FR RL RR
        {4, {1000, 0, 2000, 4000}, 1500, 2000},
        // FL C FR RL RR LFE
        {6, {3000, 0, 0, 0, 0, 0}, 1000, 0},
        {6, {0, 3000, 0, 0, 0, 3000}, 1000, 1000},
        {6, {32767, 32767, 32767, 32767, 32767, 32767}, 32767, 32767},
        {6, {-32768, -32768, -32768, -32768, -32768, -32768}, -32768, -32768},
        // beyond eight channels: alternately left and right
        {10, {10, 20, 10, 20, 10, 20, 10, 20, 10, 20}, 10, 20},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> twoFrames = c.frame;
        // Two identical frames check that consecutive frames are mixed one after the other and
        // that the output holds two stereo frames.
        twoFrames.insert(twoFrames.end(), c.frame.begin(), c.frame.end());
        const std::vector<char> stereo = mixDownToStereo(littleEndianSamples(twoFrames), c.channels);
        EXPECT_EQ(stereo, littleEndianSamples({c.left, c.right, c.left, c.right})) << c.channels << " channels";
    }
}

TEST_F(SoundDeathTest, PlayedSoundReachesTheWaveOutput) {
    makeSound("-r 44100 -c 1 -b 16 tone.wav synth 0.3 sine 440");
    const std::string output = folder.file("out.wav");
    // Sends the wave driver's 16-bit output to out.wav in this folder.
    testfiles::writeFile(folder.file("alsoft.conf"),
                         "[general]\ndrivers = wave\nsample-type = int16\n[wave]\nfile = " + output + "\n");
    // The audio library reads its configuration once per process, so the sound
    // plays in a fresh one, which finds this folder through the environment.
    setenv("KORVEL_WAVE_FOLDER", folder.path().c_str(), 0);
    const auto playToTheWaveFile = [] {
        // Read in the child, so the lambda needs no capture and the paths below are absolute.
        const std::string parentFolder = std::getenv("KORVEL_WAVE_FOLDER");
        setenv("ALSOFT_CONF", (parentFolder + "/alsoft.conf").c_str(), 1);
        // Replaces the null driver that SetUp chose.
        setenv("ALSOFT_DRIVERS", "wave", 1);
        {
            SoundManager manager("korvel_tests");
            manager.getSound((parentFolder + "/tone.wav").c_str())->play(true);
        }
        // Exits only after the manager has been destroyed, so the output has been written before
        // the parent reads it.
        std::exit(0);
    };
    EXPECT_EXIT(playToTheWaveFile(), ExitedWithCode(0), "");
    unsetenv("KORVEL_WAVE_FOLDER");
    // A silent file would peak at 0, and a file with no data chunk gives -1; the 440 Hz tone must
    // exceed 3000.
    EXPECT_GT(peakOfWave(testfiles::readFile(output)), 3000);
}

// Without a device the sounds play through the silent output: they take their
// time and end, and every call acts on them as with a device. The audio
// library chooses its output once per process, hence a fresh one per case.
TEST_F(SoundDeathTest, WithoutADeviceSoundsPlaySilentlyAfterOneErrorLine) {
    makeSound("-r 22050 -c 1 tone.ogg synth 0.3 sine 440");
    // Without a configuration file the wave driver has no file to write, and the other name
    // matches no driver, so in both cases the device cannot be opened.
    for (const char* drivers : {"wave", "no_such_driver"}) {
        const auto playWithoutADevice = [drivers] {
            setenv("ALSOFT_DRIVERS", drivers, 1);
            {
                SoundManager manager("korvel_tests");
                Sound_Abstract* const sound = manager.getSound("tone.ogg");
                sound->setVolume(128);
                sound->play(true);
                const bool ended = !sound->isPlaying();
                sound->play(false);
                const bool playing = sound->isPlaying();
                sound->stop();
                // Expectations inside the child are not reported to the parent, so any failed
                // check becomes exit code 2, which EXPECT_EXIT rejects.
                if (!ended || !playing || sound->isPlaying() || sourceFloat(sound, AL_GAIN) != 0.5f) {
                    std::exit(2);
                }
            }
            std::exit(0);
        };
        // The error line names the drivers that were tried.
        const std::string errorLine = std::string("ERROR : Cannot open the sound device \\([^\n]+, sound drivers: ") +
                                      drivers + "\\); playing without sound\n";
        EXPECT_EXIT(playWithoutADevice(), ExitedWithCode(0), testing::ContainsRegex(errorLine)) << drivers;
    }
}

TEST_F(SoundTest, WithADeviceNothingIsPrinted) {
    // The null driver from SetUp opens without error, so making and destroying a manager writes
    // nothing to stderr.
    StderrCapture stderrCapture;
    {
        SoundManager manager("korvel_tests");
    }
    EXPECT_EQ(stderrCapture.take(), "");
}
