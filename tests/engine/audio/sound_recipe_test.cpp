// Recipes: length, determinism, envelope, pitch sweeps and notes, filter and crusher, clamping
// of bad values, and the example recipes of the audio service page.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "audio_fixture.h"
#include "engine/content/content_library.h"
#include "engine/reflect/engine_classes.h"

namespace {

using engine::SoundLayer;
using engine::SoundRecipe;
using engine::Sweep;
using engine::Wave;
using ::testing::Contains;
using ::testing::HasSubstr;

// Leaves seed, volume and normalize at their defaults. Normalizing is on by default, so tests that
// measure absolute levels switch it off.
SoundRecipe recipeOf(std::vector<SoundLayer> layers, int rate = 22050) {
  SoundRecipe r;
  r.sampleRate = rate;
  r.layers = std::move(layers);
  return r;
}

// Attack and release are zeroed so that no fade blurs the length and level checks. A frequency of
// 0 is passed for unstepped noise and for layers whose notes set the pitch.
SoundLayer tone(float hz, float duration, Wave wave = Wave::Sine) {
  SoundLayer l;
  l.wave = wave;
  l.frequency = hz;
  l.duration = duration;
  l.attack = 0;
  l.release = 0;
  return l;
}

/// Peak level (0..1) of the samples between two times.
float peakIn(const engine::ClipData& c, float from, float to) {
  // The window end is clamped to the clip, and a window that starts past the end yields 0. Start
  // times must not be negative, since they are converted to an unsigned index.
  int peak = 0;
  const auto a = static_cast<size_t>(from * static_cast<float>(c.frequency));
  const auto b =
      std::min(c.samples.size(), static_cast<size_t>(to * static_cast<float>(c.frequency)));
  for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(static_cast<int>(c.samples[i])));
  return static_cast<float>(peak) / 32767.0f;
}

/// Rising zero crossings per second between two times: the frequency of a tone.
float crossingRate(const engine::ClipData& c, float from, float to) {
  const auto a = static_cast<size_t>(from * static_cast<float>(c.frequency));
  const auto b =
      std::min(c.samples.size(), static_cast<size_t>(to * static_cast<float>(c.frequency)));
  int rising = 0;
  // Starts one sample in because each step looks back at the one before. A simple tone rises
  // through zero once per period, so 440 Hz over 0.3 s counts about 132 rises, and 132 / 0.3 gives
  // 440.
  for (size_t i = a + 1; i < b; ++i)
    if (c.samples[i - 1] < 0 && c.samples[i] >= 0) ++rising;
  // Divides by the requested window, not the part found in the clip, so the window must lie inside
  // the sound. Over 0.1 s a single rise is worth 10 Hz, which the callers' tolerances must allow
  // for.
  return static_cast<float>(rising) / (to - from);
}

struct LengthCase {
  const char* name;
  SoundRecipe recipe;
  float seconds;
};

TEST(Recipe, LastsUntilItsLastLayerOrNoteEnds) {
  SoundLayer late = tone(440, 0.3f);
  late.start = 0.1f;
  SoundLayer second = tone(220, 0.25f);
  second.start = 0.5f;
  // With a duration of 0 each note lasts one noteLength, so three notes of 0.1 s make 0.3 s.
  SoundLayer melody = tone(0, 0, Wave::Square);
  melody.notes = {"C5", "E5", "G5"};
  melody.noteLength = 0.1f;
  SoundLayer restAtEnd = melody;
  // E5 starts in the third slot, at 0.2 s, and sounds for 0.05 s, which gives 0.25 s. Counting the
  // closing rest as sound would give 0.4 s.
  restAtEnd.notes = {"C5", "-", "E5", "-"};
  restAtEnd.duration = 0.05f;
  SoundLayer delayedNotes = tone(0, 0.3f);
  delayedNotes.start = 0.2f;
  // The second note starts at 0.2 + 0.25 = 0.45 s and lasts the layer's 0.3 s, ending at 0.75 s.
  // The notes overlap by 0.05 s, so the spacing does not cut them short.
  delayedNotes.notes = {"A4", "A4"};
  delayedNotes.noteLength = 0.25f;
  const LengthCase cases[] = {
      {"delayed layer", recipeOf({late}), 0.4f},
      {"two layers", recipeOf({tone(440, 0.2f), second}, 8000), 0.75f},
      {"melody, notes one length apart", recipeOf({melody}), 0.3f},
      {"rests add no tail", recipeOf({restAtEnd}), 0.25f},
      {"delayed notes longer than their spacing", recipeOf({delayedNotes}), 0.75f},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::ClipData clip = engine::synthesize(c.recipe);
    EXPECT_NEAR(engine::recipeLength(c.recipe), c.seconds, 1e-5f);
    // A clip holds a whole number of samples, so its length may differ from the computed one by up
    // to one sample.
    EXPECT_NEAR(clip.length(), c.seconds, 1.0f / static_cast<float>(clip.frequency));
    EXPECT_EQ(clip.frequency, c.recipe.sampleRate);
    EXPECT_GT(peakIn(clip, 0, c.seconds), 0.5f);
  }
}

TEST(Recipe, SameSeedSameSamplesOtherSeedOtherNoise) {
  SoundLayer burst = tone(0, 0.3f, Wave::Noise);
  burst.cutoff = 3000;
  burst.endCutoff = 300;
  SoundRecipe r = recipeOf({burst, tone(110, 0.3f)});
  r.seed = 7;
  const engine::ClipData a = engine::synthesize(r);
  const engine::ClipData b = engine::synthesize(r);
  EXPECT_EQ(a.samples, b.samples);
  r.seed = 8;
  const engine::ClipData c = engine::synthesize(r);
  EXPECT_EQ(c.samples.size(), a.samples.size());
  EXPECT_NE(c.samples, a.samples);
  // Two noise layers of one recipe do not repeat each other (they would double, not thicken).
  SoundRecipe twin = recipeOf({tone(0, 0.1f, Wave::Noise), tone(0, 0.1f, Wave::Noise)});
  // Normalizing would scale both recipes to their peaks and hide the relation tested here. Without
  // it, two identical noise layers at volume 0.5 would add up to the single layer at 1.0.
  twin.normalize = false;
  twin.volume = 0.5f;
  SoundRecipe single = recipeOf({tone(0, 0.1f, Wave::Noise)});
  single.normalize = false;
  single.volume = 1.0f;
  EXPECT_NE(engine::synthesize(twin).samples, engine::synthesize(single).samples);
}

TEST(Recipe, EnvelopeShapesTheAmplitude) {
  // On the clip's clock the attack runs from 0.1 to 0.2 s, the decay to 0.3, the sustain at 0.5
  // until 0.5 s, and the release to 0.6. The release lies within the 0.5 s duration and is not
  // added after it.
  SoundLayer l = tone(1000, 0.5f);
  l.start = 0.1f;
  l.attack = 0.1f;
  l.decay = 0.1f;
  l.sustain = 0.5f;
  l.release = 0.1f;
  SoundRecipe r = recipeOf({l});
  // Without normalizing and at full volume, a measured peak is the envelope level itself.
  r.normalize = false;
  r.volume = 1;
  const engine::ClipData clip = engine::synthesize(r);
  struct Point {
    float at;  // seconds into the sound; the layer starts at 0.1
    float level;
  };
  // Halfway points give the expected levels: 0.25 s is the middle of the decay from 1 to 0.5, so
  // 0.75, and 0.55 s is the middle of the release from 0.5 to 0, so 0.25.
  for (const Point& p : {Point{0.05f, 0}, Point{0.15f, 0.5f}, Point{0.2f, 1}, Point{0.25f, 0.75f},
                         Point{0.35f, 0.5f}, Point{0.55f, 0.25f}, Point{0.599f, 0}}) {
    SCOPED_TRACE(::testing::Message() << "at " << p.at << " s");
    // Two periods of the 1 kHz tone around the point.
    EXPECT_NEAR(peakIn(clip, p.at - 0.001f, p.at + 0.001f), p.level, 0.03f);
  }
}

struct PitchCase {
  const char* name;
  SoundLayer layer;
  float from, to;  // window, seconds
  float hz;
};

TEST(Recipe, SweepsAndNotesSetThePitch) {
  SoundLayer linear = tone(200, 1);
  // Halfway between 200 and 1000 Hz in equal steps is 600.
  linear.endFrequency = 1000;
  linear.sweep = Sweep::Linear;
  SoundLayer exponential = linear;
  // Equal ratios instead of equal steps: 200 to 800 is a factor of 4, so halfway is 200 x 2 = 400.
  // An equal-step sweep would give 500 here.
  exponential.endFrequency = 800;
  exponential.sweep = Sweep::Exponential;
  SoundLayer note = tone(0, 0.5f, Wave::Triangle);
  note.notes = {"A5"};
  SoundLayer rising = tone(100, 0.5f);
  rising.endFrequency = 200;  // the ratio carries over to notes
  // The rest fills the first 0.5 s, then A4 sweeps from 440 towards 880. The window from 0.9 to
  // 1.0 s centres on nine tenths of the note, where 440 x 2^0.9 is about 821.
  rising.notes = {"-", "A4"};
  rising.noteLength = 0.5f;
  SoundLayer square = tone(300, 0.5f, Wave::Square);
  // A narrow duty changes the shape of the wave but not its period, so there is still one rise per
  // cycle.
  square.duty = 0.25f;
  const PitchCase cases[] = {
      {"steady sine", tone(440, 0.5f), 0.1f, 0.4f, 440},
      {"linear sweep, halfway", linear, 0.45f, 0.55f, 600},
      {"exponential sweep, halfway", exponential, 0.45f, 0.55f, 400},
      {"note", note, 0.1f, 0.4f, 880},
      {"note with the layer's sweep ratio, end", rising, 0.9f, 1.0f, 822},
      {"square with a narrow duty", square, 0.1f, 0.4f, 300},
  };
  for (const PitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::ClipData clip = engine::synthesize(recipeOf({c.layer}));
    EXPECT_NEAR(crossingRate(clip, c.from, c.to), c.hz, c.hz * 0.03f);
  }
}

TEST(Recipe, LowPassTakesOutHighFrequencies) {
  const SoundLayer white = tone(0, 0.5f, Wave::Noise);
  SoundLayer muffled = white;
  muffled.cutoff = 400;
  SoundLayer closing = white;
  closing.cutoff = 6000;
  closing.endCutoff = 200;
  const float whiteRate = crossingRate(engine::synthesize(recipeOf({white})), 0, 0.5f);
  // Independent random samples go from negative to positive about a quarter of the time, which is
  // roughly 5500 rises a second at 22050 Hz.
  EXPECT_GT(whiteRate, 4000);
  EXPECT_LT(crossingRate(engine::synthesize(recipeOf({muffled})), 0, 0.5f), whiteRate * 0.2f);
  const engine::ClipData sweep = engine::synthesize(recipeOf({closing}));
  // Compares the end of the sweep with the beginning of the same clip, so the check shows the
  // cutoff moving and not just a low filter.
  EXPECT_LT(crossingRate(sweep, 0.4f, 0.5f), crossingRate(sweep, 0, 0.1f) * 0.3f);

  // Stepped noise (new values 300 times a second) rumbles low without any filter.
  EXPECT_LT(crossingRate(engine::synthesize(recipeOf({tone(300, 0.5f, Wave::Noise)})), 0, 0.5f),
            400);
}

TEST(Recipe, BitCrushQuantisesAndHolds) {
  SoundLayer crushed = tone(200, 0.5f);
  crushed.crushBits = 3;
  SoundRecipe r = recipeOf({crushed});
  r.normalize = false;
  r.volume = 1;
  const engine::ClipData levels = engine::synthesize(r);
  // Nine is an upper bound on the distinct values. Rounding to quarters from -1 to 1, for example,
  // gives four levels on each side of zero and zero itself.
  EXPECT_LE(std::set<int16_t>(levels.samples.begin(), levels.samples.end()).size(), 9u);

  // Turns the level reduction off again, so the next part measures only the holding of samples.
  r.layers[0].crushBits = 0;
  r.layers[0].crushRate = 1000;
  const engine::ClipData held = engine::synthesize(r);
  int changes = 0;
  for (size_t i = 1; i < held.samples.size(); ++i)
    changes += held.samples[i] != held.samples[i - 1];
  EXPECT_LE(changes, 501);  // 1000 new values a second over 0.5 s
  // The lower bound catches values held for too long. It stays below 500 because neighbouring held
  // values may happen to be equal.
  EXPECT_GT(changes, 400);
}

TEST(Recipe, NormalisesToTheVolumeOrClips) {
  SoundLayer quiet = tone(440, 0.2f);
  quiet.gain = 0.1f;
  SoundRecipe r = recipeOf({quiet});
  r.volume = 0.5f;
  // The layer's gain of 0.1 would peak near 0.05 at this volume, so reaching 0.5 shows that
  // normalizing scales up as well as down.
  EXPECT_NEAR(peakIn(engine::synthesize(r), 0, 0.2f), 0.5f, 1e-3f);

  SoundLayer loud = tone(440, 0.2f);
  loud.gain = 3;
  r = recipeOf({loud});
  r.normalize = false;
  r.volume = 1;
  const engine::ClipData clipped = engine::synthesize(r);
  EXPECT_EQ(*std::max_element(clipped.samples.begin(), clipped.samples.end()), 32767);
  // A sine of gain 3 is over full scale for about 39% of each period on the positive side, some
  // 1700 of the 4410 samples. A long run of the maximum shows flat tops, not a single lucky peak.
  EXPECT_GT(std::count(clipped.samples.begin(), clipped.samples.end(), 32767), 100);
}

// One defect: spoil edits a valid recipe in place, and problem is a fragment that one of the
// reported messages must contain.
struct ProblemCase {
  const char* name;
  void (*spoil)(SoundRecipe&);
  const char* problem;
};

TEST(Recipe, BadValuesAreClampedAndReported) {
  const ProblemCase cases[] = {
      {"sustain", [](SoundRecipe& r) { r.layers[0].sustain = 2; }, "sustain 2 is out of 0..1"},
      {"frequency", [](SoundRecipe& r) { r.layers[0].frequency = -5; }, "frequency -5"},
      {"not a number", [](SoundRecipe& r) { r.layers[0].attack = std::nanf(""); }, "attack nan"},
      {"note",
       [](SoundRecipe& r) {
         r.layers[0].notes = {"A4", "H4"};
       },
       "note 'H4'"},
      {"crush", [](SoundRecipe& r) { r.layers[0].crushBits = 40; }, "crushBits 40"},
      {"rate", [](SoundRecipe& r) { r.sampleRate = 100; }, "sampleRate 100"},
      {"endless", [](SoundRecipe& r) { r.layers[0].duration = 1000; }, "duration 1000"},
      {"too long", [](SoundRecipe& r) { r.layers[0].start = 29.9f; }, "cut to 30"},
      {"no duration", [](SoundRecipe& r) { r.layers[0].duration = 0; }, "layer 0: duration is 0"},
      // Sizes content cannot have: synthesis stays bounded.
      {"a thousand layers", [](SoundRecipe& r) { r.layers.resize(1000, r.layers[0]); },
       "1000 layers, only the first 64 play"},
      {"a thousand notes", [](SoundRecipe& r) { r.layers[0].notes.assign(1000, "A4"); },
       "layer 0: 1000 notes, only the first 256 play"},
      {"hours of layers",
       [](SoundRecipe& r) {
         r.layers.assign(64, tone(440, 0.2f));
         // 64 layers of 30 s make 1920 s. The first sixteen, numbered 0 to 15, use up 16 x 30 =
         // 480 s, so layer 16 is the first one named in the message.
         for (SoundLayer& l : r.layers) l.duration = 30;
       },
       "layer 16: more than 480 s of layers and notes in all, the rest is silent"},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh valid recipe, so defects do not pile up from one case to the
    // next.
    SoundRecipe r = recipeOf({tone(440, 0.2f)});
    c.spoil(r);
    std::vector<std::string> problems;
    const engine::ClipData clip = engine::synthesize(r, &problems);
    EXPECT_THAT(problems, Contains(HasSubstr(c.problem)));
    // The same problem must be found without synthesizing, so a recipe can be checked before it is
    // ever played.
    EXPECT_THAT(engine::recipeProblems(r), Contains(HasSubstr(c.problem))) << "found unplayed";
    EXPECT_LE(clip.length(), engine::kMaxRecipeSeconds + 1e-3f);
    // Samples are limited to the symmetric range, so -32768 would betray a bad conversion. ASSERT
    // leaves the test at the first bad sample instead of reporting thousands.
    for (int16_t s : clip.samples) ASSERT_GE(s, -32767);  // no wrapped or NaN-born values
  }
}

TEST(Recipe, NoteNames) {
  struct Note {
    const char* name;
    float hz;
  };
  // Pitches are in equal temperament from A4 = 440: C4 lies nine semitones lower, 440 x 2^(-9/12)
  // = 261.626. The minus in C-1 belongs to the octave, five below C4, while a lone "-" is a rest
  // and gives 0. Text that is not a note gives -1.
  for (const Note& n : {Note{"A4", 440}, Note{"C4", 261.626f}, Note{"C#5", 554.365f},
                        Note{"Bb3", 233.082f}, Note{"a2", 110}, Note{"C-1", 8.176f}, Note{"-", 0},
                        Note{"H2", -1}, Note{"", -1}, Note{"A", -1}, Note{"A44", -1}}) {
    SCOPED_TRACE(n.name);
    EXPECT_NEAR(engine::noteFrequency(n.name), n.hz, 0.01f);
  }
}

// ---- the example recipes of docs/services/audio.md -----------------------------------------

/// Every ```json block of the page: each is a whole AudioClip asset.
std::vector<std::string> documentedClips() {
  // The path goes from the test content folder to the docs folder beside it. If the page cannot be
  // opened the result is empty, which the caller's ASSERT turns into a failure.
  std::ifstream in(std::string(LC_TEST_CONTENT_DIR) + "/../docs/services/audio.md");
  std::vector<std::string> blocks;
  std::string line, block;
  bool inside = false;
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line, so this is a starts-with
    // test. Fences of other languages do not open a block.
    if (!inside && line.rfind("```json", 0) == 0) {
      inside = true;
      block.clear();
    } else if (inside && line.rfind("```", 0) == 0) {
      inside = false;
      // A block is kept only once its closing fence is seen, so an unfinished one at the end of
      // the page is dropped.
      blocks.push_back(block);
    } else if (inside) {
      // getline removes the line break, so it is put back to keep the JSON laid out as on the
      // page.
      block += line + "\n";
    }
  }
  return blocks;
}

class DocumentedRecipes : public audio_testing::AudioWorld {};

TEST_F(DocumentedRecipes, LoadWithoutProblemsAndSound) {
  engine::ClassRegistry registry;
  engine::registerEngineClasses(registry);
  engine::registerAudioClasses(registry);
  // The folder does not exist on purpose: the library then holds only what addFile puts in below.
  auto lib = std::make_shared<engine::ContentLibrary>(*world, registry, "/nonexistent-content");
  world->setService(lib);
  const std::vector<std::string> blocks = documentedClips();
  ASSERT_FALSE(blocks.empty()) << "docs/services/audio.md has no json examples";
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(blocks[i].substr(0, 160));
    // Clearing first ties any message found below to this example alone.
    capture->clear();
    lib->addFile("assets/examples/" + std::to_string(i) + ".json", blocks[i]);
    // The lookup name leaves out the leading assets folder and the .json extension used when the
    // file was added.
    auto* clip = lib->asset<engine::AudioClip>("examples/" + std::to_string(i));
    ASSERT_NE(clip, nullptr);
    ASSERT_FALSE(clip->recipe.empty());
    EXPECT_TRUE(clip->prepare(*world));
    // The streamed text is evaluated only when the check fails, and then there is at least one
    // record to index.
    EXPECT_TRUE(capture->records().empty()) << capture->records()[0].message;
    EXPECT_NEAR(clip->length(), engine::recipeLength(clip->recipe), 1e-3f);
    EXPECT_GT(clip->length(), 0.02f);
    EXPECT_LT(clip->length(), 8.0f);
    const auto peak = std::max_element(clip->samples().begin(), clip->samples().end());
    // About a quarter of full scale, so an example that loads but is nearly silent still fails.
    EXPECT_GT(*peak, 8000);
  }
  EXPECT_TRUE(lib->errors().empty()) << lib->errors()[0].text();
}

}  // namespace

namespace {

// A scene's first load prepares its clips side by side: the sounds and the messages must be
// those of one prepare() after the other, in the same order.
TEST(Recipe, ClipsPreparedTogetherMatchOnePreparedAfterTheOther) {
  // Builds a fresh set on each call because prepare() stores its result in the clip. Both runs
  // need equal clips that have not been prepared yet.
  auto makeClips = [] {
    std::vector<std::unique_ptr<engine::AudioClip>> clips;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      auto clip = std::make_unique<engine::AudioClip>();
      SoundLayer noise = tone(200.0f * static_cast<float>(seed), 0.3f, Wave::Noise);
      noise.cutoff = 900;
      clip->recipe = recipeOf({tone(110.0f * static_cast<float>(seed), 0.2f, Wave::Saw), noise});
      clip->recipe.seed = seed;
      if (seed == 4) clip->recipe.layers[0].gain = 99;  // clamped, with a warning
      // This clip keeps its recipe too, yet the test expects it to end up with length 0: a missing
      // file does not fall back to the recipe.
      if (seed == 7) clip->file = "sounds/none.wav";    // a file that is not there: an error
      if (seed == 9) clip->recipe.layers.clear();       // neither a file nor a recipe
      clip->setAssetPath(fmt::format("clip{}", seed));
      clips.push_back(std::move(clip));
    }
    return clips;
  };
  const auto root = std::filesystem::temp_directory_path();
  engine::Log oneLog, allLog;
  // Each run writes to its own log, so the two lists of messages can be compared entry by entry.
  engine::LogCapture one(oneLog), all(allLog);
  const auto alone = makeClips();
  for (const auto& clip : alone) clip->prepare(root, oneLog);
  const auto together = makeClips();
  // The null entry at the front must be skipped without a message, or the record counts would
  // differ.
  std::vector<engine::AudioClip*> list{nullptr};
  for (const auto& clip : together) list.push_back(clip.get());
  list.push_back(together[2].get());  // listed twice: read once
  engine::AudioClip::prepareAll(list, root, allLog, 4);

  // ASSERT, since the loop below indexes both lists with the same counter.
  ASSERT_EQ(all.records().size(), one.records().size());
  EXPECT_GE(one.records().size(), 3u);
  for (size_t i = 0; i < one.records().size(); ++i) {
    EXPECT_EQ(all.records()[i].level, one.records()[i].level);
    // Comparing by position checks the order too: messages must follow the list, whichever clip is
    // finished first.
    EXPECT_EQ(all.records()[i].message, one.records()[i].message);
  }
  for (size_t i = 0; i < alone.size(); ++i) {
    EXPECT_TRUE(together[i]->prepared());
    EXPECT_EQ(together[i]->length(), alone[i]->length()) << i;
    EXPECT_TRUE(std::ranges::equal(together[i]->samples(), alone[i]->samples())) << i;
  }
  EXPECT_GT(together[0]->length(), 0.0f);
  // Seeds start at 1 and indexes at 0, so index 6 is the clip with seed 7.
  EXPECT_EQ(together[6]->length(), 0.0f);  // the missing file
}

}  // namespace
