// The system's audio setting: which output ahi.device opens, and what a user
// is told when none can be had.
#include "system/devices/audio/AudioSinkFactory.h"
#include "system/devices/audio/AudioWav.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tunavox::test {
namespace {

using audio::AudioFormat;
using audio::AudioSinkFactory;

// Sets an environment variable for one test and puts it back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before anything is set, because the pointer getenv
        // returns may not survive the setenv below. A variable that was not set leaves previous_
        // empty.
        if (const char* old = std::getenv(name)) previous_ = old;
        // A null value means the test wants the variable absent, which differs from set but empty.
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        // Restoring also undoes any setenv the test made on the same name in the meantime.
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(AudioSinkFactory, SettingComesFromTheOverrideThenTheEnvironmentThenAuto) {
    ScopedVariable audio("TUNAVOX_AUDIO", nullptr);
    EXPECT_EQ(AudioSinkFactory::Setting(), "auto");
    setenv("TUNAVOX_AUDIO", "null", 1);
    EXPECT_EQ(AudioSinkFactory::Setting(), "null");
    AudioSinkFactory::SetOverride("wav:x.wav");
    EXPECT_EQ(AudioSinkFactory::Setting(), "wav:x.wav");
    // An empty override counts as none, so the environment's "null" shows again. It also keeps
    // this process-wide setting from reaching later tests.
    AudioSinkFactory::SetOverride("");
    EXPECT_EQ(AudioSinkFactory::Setting(), "null");
}

TEST(AudioSinkFactory, KnowsTheOutputsByName) {
    // CheckSetting returns a message only for a bad setting. An ALSA device name may itself hold
    // colons and commas, as "hw:1,0" does.
    for (const char* valid :
         {"auto", "pulse", "alsa", "alsa:hw:1,0", "null", "program", "wav:out.wav", "wav:/tmp/a b.wav,fast"}) {
        EXPECT_FALSE(AudioSinkFactory::CheckSetting(valid)) << valid;
    }
    // A prefix with nothing after it is refused, "wav:,fast" has an option but no path, and "Null"
    // shows that case matters.
    for (const char* invalid : {"pulseaudio", "alsa:", "wav:", "wav:,fast", "oss", "Null"}) {
        const auto message = AudioSinkFactory::CheckSetting(invalid);
        ASSERT_TRUE(message) << invalid;
        EXPECT_NE(message->find("wav:PATH[,fast]"), std::string::npos) << *message;
    }
    const auto opened = AudioSinkFactory::Open("speakers", AudioFormat{});
    EXPECT_FALSE(opened.sink);
    EXPECT_NE(opened.reason.find("'speakers' is not an audio output"), std::string::npos) << opened.reason;
}

TEST(AudioSinkFactory, OpensNullAndWavOutputs) {
    EXPECT_TRUE(AudioSinkFactory::Open("null", AudioFormat{}).sink);
    const std::string path = (std::filesystem::temp_directory_path() / "tunavox-factory-test.wav").string();
    auto opened = AudioSinkFactory::Open("wav:" + path + ",fast", AudioFormat{});
    ASSERT_TRUE(opened.sink) << opened.reason;
    // Four bytes make one frame of the default format: two channels of 16 bits.
    std::vector<std::byte> frame(4, std::byte{1});
    ASSERT_TRUE(opened.sink->Write(frame));
    EXPECT_EQ(opened.sink->PlayedFrames(), 1u) << "fast: played as soon as written";
    opened.sink->Close();
    // 44 bytes of header and the one 4-byte frame make 48.
    EXPECT_EQ(std::filesystem::file_size(path), 48u);
    std::filesystem::remove(path);
}

TEST(AudioSinkFactory, WithoutAnyOutputAutoSaysWhereItLookedAndWhatToDo) {
    // Both back-ends are pointed at paths that do not exist, so "auto" finds nothing even on a
    // machine with working sound.
    ScopedVariable server("PULSE_SERVER", "unix:/nonexistent/tunavox/native");
    ScopedVariable alsa("ALSA_CONFIG_PATH", "/nonexistent/tunavox/alsa.conf");
    const auto opened = AudioSinkFactory::Open("auto", AudioFormat{});
    ASSERT_FALSE(opened.sink);
    EXPECT_NE(opened.reason.find("TUNAVOX_AUDIO=wav:out.wav"), std::string::npos) << opened.reason;
    EXPECT_NE(opened.reason.find("ALSA"), std::string::npos) << opened.reason;
}

TEST(AudioSinkFactory, NamedAlsaDeviceThatDoesNotExistIsNamedInTheReason) {
    const auto opened = AudioSinkFactory::Open("alsa:tunavox_no_such_device", AudioFormat{});
    ASSERT_FALSE(opened.sink);
    EXPECT_NE(opened.reason.find("tunavox_no_such_device"), std::string::npos) << opened.reason;
}

}  // namespace
}  // namespace tunavox::test
