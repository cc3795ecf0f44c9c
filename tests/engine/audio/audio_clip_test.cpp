// Clips: WAV files of each supported layout decode to the right samples, length and rate; bad
// files log an error naming the file and give a silent clip; clips load from content.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "audio_fixture.h"
#include "engine/content/content_library.h"
#include "engine/reflect/engine_classes.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Describes one WAV file for wav() to build. The defaults give mono 16-bit PCM at 22050 Hz, so a
// test names just the fields it varies. Designated initializers must follow declaration order, so
// moving a field here breaks the tables below that set several.
struct WavFile {
  uint16_t encoding = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  std::vector<uint8_t> data;
  bool extensible = false;
  bool oddChunkFirst = false;  // an odd-sized chunk (padded) before the format
  bool dataFirst = false;
  // Lets a header promise more bytes than follow it. Zero cannot itself be claimed, because wav()
  // takes it to mean the real size.
  uint32_t claimedDataBytes = 0;  // 0: the real size
};

// WAV numbers are little-endian, so the low byte goes first: 1000 is 0x03E8 and is written as E8
// 03.
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Splits the value into halves and writes the low half first, which keeps the whole number
// little-endian.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xFFFF));
  put16(out, static_cast<uint16_t>(v >> 16));
}
// Copies exactly four characters without a terminator, so shorter tags need their padding written
// out, as in "fmt " with its trailing space.
void putTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// Builds the file inside out: the format block first, then the body with its chunks, then the RIFF
// header, whose size can be written once the body is complete. Nothing is checked here, so the
// same code also produces the unsupported files that the refusal test needs.
std::vector<uint8_t> wav(const WavFile& s) {
  std::vector<uint8_t> fmt;
  // An extensible file carries the marker 0xFFFE here and moves its real encoding into the
  // sub-format further down, so a decoder has to look there to learn that the samples are PCM.
  put16(fmt, s.extensible ? 0xFFFE : s.encoding);
  put16(fmt, s.channels);
  put32(fmt, s.rate);
  // Bytes per second, then bytes per frame below. Stereo 16-bit at 44100 Hz gives 44100 * 2 * 16 /
  // 8 = 176400 and 2 * 16 / 8 = 4.
  put32(fmt, s.rate * s.channels * s.bits / 8);
  put16(fmt, static_cast<uint16_t>(s.channels * s.bits / 8));
  put16(fmt, s.bits);
  if (s.extensible) {
    // The size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of
    // GUID make 22. With the 16 basic bytes and this field itself the block is 40 bytes long.
    put16(fmt, 22);
    put16(fmt, s.bits);
    put32(fmt, 0);
    put16(fmt, s.encoding);  // first bytes of the sub-format GUID
    for (int i = 0; i < 14; ++i) fmt.push_back(0);
  }
  std::vector<uint8_t> body;
  // The WAVE tag belongs to the body because the RIFF size counts it, while the RIFF tag and the
  // size field are left out of that count.
  putTag(body, "WAVE");
  auto chunk = [&](const char* tag, const std::vector<uint8_t>& bytes, uint32_t claimed) {
    putTag(body, tag);
    put32(body, claimed ? claimed : static_cast<uint32_t>(bytes.size()));
    body.insert(body.end(), bytes.begin(), bytes.end());
    // Chunks start at even offsets, so an odd one gets a padding byte that its size field does not
    // count. A reader that forgets the padding looks for the next tag one byte too early.
    if (bytes.size() % 2) body.push_back(0);
  };
  if (s.oddChunkFirst) chunk("LIST", {'I', 'N', 'F'}, 0);
  if (s.dataFirst) chunk("data", s.data, s.claimedDataBytes);
  chunk("fmt ", fmt, 0);
  if (!s.dataFirst) chunk("data", s.data, s.claimedDataBytes);
  std::vector<uint8_t> out;
  putTag(out, "RIFF");
  put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The cast to unsigned keeps the two's complement bits: -1000 becomes 0xFC18 and is written as 18
// FC. Stereo input is given interleaved, left then right.
std::vector<uint8_t> pcm16(const std::vector<int16_t>& v) {
  std::vector<uint8_t> out;
  for (int16_t s : v) put16(out, static_cast<uint16_t>(s));
  return out;
}

// The expected frequency and channel count are those of the file, while the samples are already
// mixed to mono. A stereo clip therefore reports 2 channels but holds one sample per frame.
struct Layout {
  const char* name;
  WavFile file;
  int frequency;
  int channels;
  std::vector<int16_t> samples;  // mono, after mixing down
};

TEST(Wav, DecodesEachLayoutToMonoSamples) {
  // Expected values follow two rules. Stereo frames are averaged with the fraction dropped toward
  // zero: (-2000 - 4001) / 2 gives -3000. Bytes of 8-bit files are unsigned around 128 and scaled
  // by 256: 192 gives 64 * 256 = 16384, 0 gives -32768 and 255 gives 32512. The last row has three
  // data bytes, so the padding byte after them must not turn into a fourth sample.
  const Layout layouts[] = {
      {"mono 16-bit",
       {.data = pcm16({0, 1000, -1000, 32767, -32768})},
       22050,
       1,
       {0, 1000, -1000, 32767, -32768}},
      {"stereo 16-bit",
       {.channels = 2, .rate = 44100, .data = pcm16({1000, 3000, -2000, -4001})},
       44100,
       2,
       {2000, -3000}},
      {"mono 8-bit",
       {.rate = 8000, .bits = 8, .data = {128, 192, 0, 255}},
       8000,
       1,
       {0, 16384, -32768, 32512}},
      {"stereo 8-bit",
       {.channels = 2, .rate = 11025, .bits = 8, .data = {128, 255, 0, 128}},
       11025,
       2,
       {16256, -16384}},
      {"extensible, odd chunk first",
       {.data = pcm16({5, -5}), .extensible = true, .oddChunkFirst = true},
       22050,
       1,
       {5, -5}},
      {"odd byte count", {.bits = 8, .data = {255, 0, 128}}, 22050, 1, {32512, -32768, 0}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    engine::ClipData clip;
    std::string error;
    // The decoder's own message is printed on failure. ASSERT ends the whole test here, so later
    // layouts are not tried after one that fails to decode.
    ASSERT_TRUE(engine::decodeWav(wav(l.file), clip, error)) << error;
    EXPECT_EQ(clip.frequency, l.frequency);
    EXPECT_EQ(clip.channels, l.channels);
    EXPECT_THAT(clip.samples, ElementsAreArray(l.samples));
  }
}

TEST(Wav, LengthFollowsFramesAndRate) {
  engine::ClipData clip;
  std::string error;
  // The vector holds 44100 interleaved values but half as many frames. A length computed from
  // values instead of frames would come out as 1 second, not 0.5.
  const std::vector<int16_t> stereo(2 * 22050, 100);  // 22050 frames at 44100 Hz
  ASSERT_TRUE(
      engine::decodeWav(wav({.channels = 2, .rate = 44100, .data = pcm16(stereo)}), clip, error));
  EXPECT_FLOAT_EQ(clip.length(), 0.5f);
  EXPECT_EQ(clip.samples.size(), 22050u);
}

// The reason is a fragment that the error has to contain, so each case must fail on its own check
// and not just fail somehow.
struct Bad {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* reason;
};

TEST(Wav, RefusesBrokenAndUnsupportedFiles) {
  const std::string text = "definitely not a sound file";
  // 500 samples make 1000 data bytes. Cutting 300 off the end leaves 700, while the chunk header
  // still promises 1000.
  std::vector<uint8_t> cut = wav({.data = pcm16(std::vector<int16_t>(500, 1))});
  cut.resize(cut.size() - 300);
  std::vector<uint8_t> noData = wav({.data = {}});
  noData.resize(noData.size() - 8);  // drop the empty data chunk's header
  // Each row spoils one thing where it can. The float row also has 32 bits, so its expected reason
  // requires the encoding to be reported ahead of the bit depth. The row that claims 4000 bytes
  // has 4.
  const Bad cases[] = {
      {"garbage", {text.begin(), text.end()}, "not a RIFF/WAVE"},
      {"empty", {}, "not a RIFF/WAVE"},
      {"cut short", cut, "cut short"},
      {"claims more data than it has", wav({.data = pcm16({1, 2}), .claimedDataBytes = 4000}),
       "cut short"},
      {"float samples", wav({.encoding = 3, .bits = 32, .data = {0, 0, 0, 0}}), "not PCM"},
      {"24-bit", wav({.bits = 24, .data = {0, 0, 0}}), "bits"},
      {"three channels", wav({.channels = 3, .data = pcm16({0, 0, 0})}), "channels"},
      {"no rate", wav({.rate = 0, .data = pcm16({0})}), "sample rate"},
      {"data before format", wav({.data = pcm16({0}), .dataFirst = true}), "before"},
      {"no data", noData, "no data chunk"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.name);
    engine::ClipData clip;
    std::string error;
    EXPECT_FALSE(engine::decodeWav(b.bytes, clip, error));
    EXPECT_THAT(error, HasSubstr(b.reason));
  }
}

// ---- clips in content ----------------------------------------------------------------------

class ContentClips : public audio_testing::AudioWorld {
 protected:
  ContentClips() {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    root = std::filesystem::path(::testing::TempDir()) /
           ("lc_audio_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // This is the one subfolder made, and write() creates none, so WAV files must go under sfx.
    std::filesystem::create_directories(root / "sfx");
    engine::registerEngineClasses(registry);
    engine::registerAudioClasses(registry);
    lib = std::make_shared<engine::ContentLibrary>(*world, registry, root);
    world->setService(lib);
    lib->addFile("build.json", R"({"scenes": ["Main"], "layers": ["Default"]})");
    audio();
  }
  ~ContentClips() override {
    // Passing an error code picks the overload that reports failure instead of throwing, which a
    // destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps the bytes exactly as given, with no newline translation on platforms that
    // do it.
    std::ofstream out(root / path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Registers the JSON under assets/ with its extension, then asks for it by the bare path. Each
  // call in a test needs a path of its own, or it would concern an asset that is already there.
  engine::AudioClip* clipAsset(const std::string& path, const std::string& json) {
    lib->addFile("assets/" + path + ".json", json);
    return lib->asset<engine::AudioClip>(path);
  }

  std::filesystem::path root;
  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> lib;
};

TEST_F(ContentClips, FileClipDecodesRelativeToTheContentFolder) {
  // 0.4 s at 11025 Hz is 4410 samples, which gives back exactly the length checked below. The rate
  // differs from the default 22050, so a decoder that ignored the header would show.
  write("sfx/beep.wav", wav({.rate = 11025, .data = pcm16(audio_testing::sine(0.4f, 440, 11025))}));
  engine::AudioClip* clip =
      clipAsset("sfx/Beep", R"({"class": "AudioClip", "file": "sfx/beep.wav"})");
  ASSERT_NE(clip, nullptr);
  // Getting the asset does not decode its WAV; prepare() does that on the next line.
  EXPECT_FALSE(clip->prepared());
  EXPECT_TRUE(engine::AudioSystem::of(*world).prepare(clip));
  EXPECT_FLOAT_EQ(clip->length(), 0.4f);
  EXPECT_EQ(clip->frequency(), 11025);
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);
}

TEST_F(ContentClips, BadFilesLogTheirNameAndGiveSilentClips) {
  // The tone is 22050 data bytes after a 44-byte header. Half of the file keeps the header whole
  // but only about half of the samples it promises.
  std::vector<uint8_t> cut = wav({.data = pcm16(audio_testing::sine(0.5f))});
  cut.resize(cut.size() / 2);
  write("sfx/cut.wav", cut);
  write("sfx/junk.wav", {'M', 'Z', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  for (const char* file : {"sfx/cut.wav", "sfx/junk.wav", "sfx/missing.wav"}) {
    SCOPED_TRACE(file);
    // The log is emptied for each file so that the count of one below concerns this file alone.
    capture->clear();
    const std::string path = std::string("bad/") + file;
    engine::AudioClip* clip =
        clipAsset(path, std::string(R"({"class": "AudioClip", "file": ")") + file + "\"}");
    ASSERT_NE(clip, nullptr);
    engine::AudioSource& s = source(nullptr);
    s.setClip(clip);
    // Two uses of the same clip in one frame: both need it prepared, yet only one error may be
    // logged.
    s.Play();
    s.PlayOneShot(clip);
    frames(1);
    // A clip that failed still counts as prepared. That is what keeps later uses from trying the
    // file and logging again, so prepared() alone does not mean that there is sound.
    EXPECT_TRUE(clip->prepared());
    EXPECT_EQ(clip->length(), 0);
    EXPECT_FALSE(s.isPlaying());
    ASSERT_EQ(capture->count(engine::LogLevel::Error), 1) << "logged once, not per use";
    EXPECT_TRUE(capture->containsFragment(std::string("'") + file + "'"));
  }
}

TEST_F(ContentClips, FilesOutsideTheContentFolderAreRefused) {
  // A real WAV beside the content folder, and a link to it from inside.
  const std::filesystem::path outside = root.parent_path() / (root.filename().string() + ".wav");
  {
    const std::vector<uint8_t> bytes = wav({.data = pcm16(audio_testing::sine(0.2f))});
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the link to the file is made.
    std::ofstream(outside, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::create_symlink(outside, root / "sfx" / "link.wav");
  // This path leads to a WAV that really exists and decodes, so a refusal can only come from where
  // it lies.
  const std::string up = "../" + outside.filename().string();
  struct Case {
    std::string file;
    const char* problem;
  };
  const Case cases[] = {
      {up, "climbs out of the content folder"},
      {outside.string(), "is an absolute path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    capture->clear();
    // The distance from the start of the array is the row's index, which gives each case its own
    // asset name. It works because c is a reference into the array; a copy would have an unrelated
    // address.
    engine::AudioClip* clip = clipAsset("bad/" + std::to_string(&c - cases),
                                        R"({"class": "AudioClip", "file": ")" + c.file + "\"}");
    ASSERT_NE(clip, nullptr);
    // Must stop the test when the list is empty, since back() on an empty list is undefined.
    ASSERT_FALSE(lib->errors().empty());
    EXPECT_EQ(lib->errors().back().file, "assets/bad/" + std::to_string(&c - cases) + ".json");
    EXPECT_EQ(lib->errors().back().field, "file");
    EXPECT_THAT(lib->errors().back().message, ::testing::HasSubstr(c.problem));
    EXPECT_FALSE(engine::AudioSystem::of(*world).prepare(clip)) << "the file is not opened";
    EXPECT_EQ(clip->length(), 0);
  }
  capture->clear();
  // The text of this path is harmless, and only following the link shows where it leads. The
  // problem is therefore looked for in the log after prepare(), not among the library's field
  // errors as above.
  engine::AudioClip* linked =
      clipAsset("bad/link", R"({"class": "AudioClip", "file": "sfx/link.wav"})");
  ASSERT_NE(linked, nullptr);
  EXPECT_FALSE(engine::AudioSystem::of(*world).prepare(linked));
  EXPECT_TRUE(capture->containsFragment(
      "cannot use WAV file 'sfx/link.wav': leads out of the content folder through a symbolic "
      "link"));
  // The file lies beside the root, and removing the root deletes the link but not its target, so
  // it has to be deleted here.
  std::filesystem::remove(outside);
}

TEST_F(ContentClips, ClipWithNeitherFileNorRecipeIsReported) {
  engine::AudioClip* clip = clipAsset("sfx/Nothing", R"({"class": "AudioClip"})");
  ASSERT_NE(clip, nullptr);
  // The asset itself loads; the lack of any sound shows up at prepare(), and the message names the
  // asset path because there is no file to name.
  EXPECT_FALSE(engine::AudioSystem::of(*world).prepare(clip));
  EXPECT_TRUE(capture->containsFragment("'sfx/Nothing' has neither a file nor a recipe"));
}

TEST_F(ContentClips, ContentCheckReportsEveryClipTheGameCannotPlay) {
  write("sfx/good.wav", wav({.data = pcm16(audio_testing::sine(0.1f))}));
  write("sfx/junk.wav", {'M', 'Z', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  std::string thousandLayers = R"({"class": "AudioClip", "recipe": {"layers": [)";
  // Writes 1000 empty layers, with a comma before each one except the first. The explicit
  // std::string is needed because two character pointers cannot be added.
  for (int i = 0; i < 1000; ++i) thousandLayers += (i ? ", " : "") + std::string("{}");
  thousandLayers += "]}}";
  // Good and Tune are controls, one for each way to make a clip, and must add nothing to the
  // errors found.
  const std::pair<const char*, std::string> clips[] = {
      {"Good", R"({"class": "AudioClip", "file": "sfx/good.wav"})"},
      {"Tune", R"({"class": "AudioClip", "recipe": {"layers": [{"notes": ["A4", "C5"]}]}})"},
      {"Junk", R"({"class": "AudioClip", "file": "sfx/junk.wav"})"},
      {"Missing", R"({"class": "AudioClip", "file": "sfx/missing.wav"})"},
      {"Nothing", R"({"class": "AudioClip"})"},
      {"NoLayers", R"({"class": "AudioClip", "recipe": {"layers": []}})"},
      {"Thousand", thousandLayers},
      {"BadNote", R"({"class": "AudioClip", "recipe": {"layers": [{"notes": ["A4", "H4"]}]}})"},
  };
  for (const auto& [name, json] : clips)
    lib->addFile(std::string("assets/sfx/") + name + ".json", json);
  lib->addFile("scenes/Main.json", R"({"objects": []})");
  // The audio checks have to be added before checkAll() runs, since they supply the findings about
  // clips.
  engine::addAudioContentChecks(*lib);
  std::vector<std::string> found;
  for (const engine::ContentError& e : lib->checkAll()) found.push_back(e.text());
  // The match is exact but ignores order, so an extra error fails the test too. Six bad clips give
  // seven lines, because Thousand is reported once for its field and once for ending up without
  // layers.
  EXPECT_THAT(found,
              ::testing::UnorderedElementsAre(
                  "assets/sfx/Thousand.json: recipe.layers: must have at most 64 "
                  "entries, found 1000",
                  "assets/sfx/Junk.json: file: cannot use WAV file 'sfx/junk.wav': not "
                  "a RIFF/WAVE file",
                  "assets/sfx/Missing.json: file: cannot use WAV file "
                  "'sfx/missing.wav': no such file",
                  "assets/sfx/Nothing.json: the clip has neither a file nor a recipe with layers",
                  "assets/sfx/NoLayers.json: the clip has neither a file nor a recipe with layers",
                  // The refused recipe keeps the default, empty one.
                  "assets/sfx/Thousand.json: the clip has neither a file nor a recipe with layers",
                  "assets/sfx/BadNote.json: recipe: layer 0: note 'H4' is not a note "
                  "name"));
}

TEST_F(ContentClips, SceneSourcePlaysARecipeClipOnAwake) {
  lib->addFile("assets/sfx/Blip.json", R"({"class": "AudioClip", "recipe": {
    "layers": [{"wave": "square", "notes": ["E6", "-", "B6"], "noteLength": 0.1,
                "duration": 0.08}]}})");
  lib->addFile("scenes/Main.json", R"({"objects": [
    {"name": "Counter", "components": [{"class": "AudioSource", "clip": "asset:sfx/Blip",
                                        "volume": 0.5, "spatialBlend": 1, "maxDistance": 40}]}]})");
  ASSERT_TRUE(lib->loadProject());
  ASSERT_TRUE(world->scenes().loadScene("Main"));
  frames(1);
  // The message is evaluated only when the expectation fails, so errors()[0] is not touched on an
  // empty list.
  EXPECT_TRUE(lib->errors().empty()) << lib->errors()[0].text();
  auto* s = world->find("Counter")->getComponent<engine::AudioSource>();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->clip, nullptr);
  EXPECT_NEAR(s->clip->length(), 0.28f, 1e-4f);  // the last note starts at 0.2 and lasts 0.08
  EXPECT_EQ(s->volume, 0.5f);
  EXPECT_EQ(s->maxDistance, 40.0f);
  EXPECT_TRUE(s->isPlaying());
  // 17 frames of 1/60 s pass the clip's 0.28 s, while 16 would make just 0.267 s.
  frames(17);  // the scene started playing in frame 1; 17 more frames make 0.283 s
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(ContentClips, EveryLoadedClipIsPreparedAfterASceneLoadsNotWhenFirstPlayed) {
  // A clip on a hidden object's source (a hit's cry) and one only an asset refers to (played by
  // code): both are ready after the load's second frame, so playing them later reads nothing.
  lib->addFile("assets/sfx/Cry.json", R"({"class": "AudioClip", "recipe": {
    "layers": [{"wave": "square", "notes": ["E6"], "noteLength": 0.1, "duration": 0.08}]}})");
  // The returned pointer is kept so that the test can watch a clip which no scene object mentions.
  engine::AudioClip* byCode = clipAsset("sfx/Shot", R"({"class": "AudioClip", "recipe": {
    "layers": [{"wave": "noise", "notes": ["C4"], "noteLength": 0.05, "duration": 0.05}]}})");
  lib->addFile("scenes/Main.json", R"({"objects": [
    {"name": "Hurt", "active": false,
     "components": [{"class": "AudioSource", "clip": "asset:sfx/Cry"}]}]})");
  ASSERT_TRUE(lib->loadProject());
  ASSERT_TRUE(world->scenes().loadScene("Main"));
  // Looking the clip up here does not prepare it, as the checks after the next frames confirm.
  auto* cry = lib->asset<engine::AudioClip>("sfx/Cry");
  ASSERT_NE(cry, nullptr);
  ASSERT_NE(byCode, nullptr);
  frames(1);  // the load is made at the end of this frame
  EXPECT_FALSE(cry->prepared()) << "nothing has played it and its source is hidden";
  frames(1);  // the first frame of the loaded scene waits for nothing it does not play
  EXPECT_FALSE(cry->prepared());
  EXPECT_FALSE(byCode->prepared());
  frames(1);  // the frame after it prepares them
  EXPECT_TRUE(cry->prepared());
  EXPECT_TRUE(byCode->prepared());
  // A failed clip reports prepared as well, so the length is what proves that the recipe was
  // really turned into samples.
  EXPECT_GT(cry->length(), 0.0f);
  EXPECT_TRUE(lib->errors().empty());
}

}  // namespace
