// Audio clips: WAV decoding, preparation against the content folder, class descriptions.
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>

#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/content/content_path.h"
#include "engine/core/parallel.h"
#include "engine/reflect/class_builder.h"

// Turns a clip's WAV file or sound recipe into 16-bit samples, and describes the clip and recipe
// fields to the class system. An unprepared clip goes through prepareAll, which marks it on the
// calling thread, lets worker threads run readSound, then logs and stores the results back on the
// calling thread. readSound takes a file through readFileBytes and decodeWav, and a recipe through
// synthesize. A clip whose file cannot be used ends up prepared but empty, so it is not tried
// again. The content check registered below reads files with the same two functions.
LC_ENUM_NAMES(engine::Wave, {"sine", 0}, {"square", 1}, {"saw", 2}, {"triangle", 3}, {"noise", 4})
LC_ENUM_NAMES(engine::Sweep, {"exponential", 0}, {"linear", 1})

namespace engine {

LC_DEFINE_CLASS(AudioClip)

namespace {

// Larger files are refused rather than read: the game's sounds are short.
constexpr uintmax_t kMaxWavBytes = 64u << 20;

// Little-endian, as WAV stores its numbers: bytes 0x44 0xAC give 0xAC44 = 44100. There is no
// bounds check, so the caller must know that at + 1 is inside the span.
uint16_t readU16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted as a plain
// int would reach the sign bit. The caller checks the bounds.
uint32_t readU32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Compares exactly four bytes, so the trailing space in "fmt " counts. The caller must have four
// bytes left at `at`.
bool tagIs(std::span<const uint8_t> b, size_t at, const char* tag) {
  return std::equal(tag, tag + 4, b.begin() + static_cast<ptrdiff_t>(at));
}

struct WavFormat {
  int channels = 0;
  int bits = 0;
  int rate = 0;
};

// Fills `f` field by field before checking it, so its values may be used only when this returns
// true. Past that point channels is 1 or 2 and bits is 8 or 16, which decodeSamples relies on for
// its divisions and its two-way choices.
bool readFormat(std::span<const uint8_t> body, WavFormat& f, std::string& error) {
  if (body.size() < 16) {
    error = "the fmt chunk is too short";
    return false;
  }
  uint16_t encoding = readU16(body, 0);
  // WAVE_FORMAT_EXTENSIBLE keeps the real encoding in the first bytes of its sub-format.
  if (encoding == 0xFFFE && body.size() >= 26) encoding = readU16(body, 24);
  f.channels = readU16(body, 2);
  // Capped before the cast so that a huge rate stays a positive int: 0xFFFFFFFF becomes
  // 1073741824, which the range check below then refuses.
  f.rate = static_cast<int>(std::min<uint32_t>(readU32(body, 4), 1u << 30));
  f.bits = readU16(body, 14);
  if (encoding != 1) {
    error = fmt::format("encoding {} is not PCM", encoding);
    return false;
  }
  if (f.channels != 1 && f.channels != 2) {
    error = fmt::format("{} channels (1 or 2 are supported)", f.channels);
    return false;
  }
  if (f.bits != 8 && f.bits != 16) {
    error = fmt::format("{} bits per sample (8 or 16 are supported)", f.bits);
    return false;
  }
  if (f.rate < 1000 || f.rate > 192000) {
    error = fmt::format("sample rate {} Hz out of 1000..192000", f.rate);
    return false;
  }
  return true;
}

// Mixes down to one sample per frame, whatever the channel count of the file. `f` must have passed
// readFormat.
void decodeSamples(std::span<const uint8_t> data, const WavFormat& f, ClipData& out) {
  const size_t bytesPerSample = static_cast<size_t>(f.bits / 8);
  // Rounds down, so an incomplete last frame is dropped: 7 bytes of 16-bit stereo, at 4 bytes a
  // frame, give 1 frame.
  const size_t frames = data.size() / (bytesPerSample * static_cast<size_t>(f.channels));
  out.samples.resize(frames);
  auto sampleAt = [&](size_t index) -> int {
    // 8-bit WAV samples are unsigned around 128. Shifted and scaled to 16 bits, 0 becomes -32768,
    // 128 becomes 0 and 255 becomes 32512.
    if (f.bits == 8) return (static_cast<int>(data[index]) - 128) * 256;
    return static_cast<int16_t>(readU16(data, index * 2));
  };
  for (size_t i = 0; i < frames; ++i) {
    if (f.channels == 1) {
      out.samples[i] = static_cast<int16_t>(sampleAt(i));
    } else {
      // The sum is made in int, where two 16-bit values cannot overflow, and the average fits 16
      // bits again: 30000 and 20000 give 25000.
      out.samples[i] = static_cast<int16_t>((sampleAt(2 * i) + sampleAt(2 * i + 1)) / 2);
    }
  }
}

// Reads the whole file or fails with a reason in `error`. An empty file succeeds with no bytes;
// decodeWav is what turns it down.
bool readFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& out,
                   std::string& error) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "no such file";
    return false;
  }
  // Checked before the resize, so an oversized file costs no memory.
  if (size > kMaxWavBytes) {
    error = fmt::format("{} bytes is more than the {} allowed", size, kMaxWavBytes);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be opened";
    return false;
  }
  out.resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // Catches a file that became shorter after its size was taken, as well as a plain read error.
  if (static_cast<size_t>(in.gcount()) != out.size()) {
    error = "read failed";
    return false;
  }
  return true;
}

}  // namespace

// Walks the chunks after the 12-byte RIFF header until it meets the data chunk, skipping those it
// does not know. `out` is written only once that chunk has passed its checks, so a failure leaves
// it as it was. A data chunk of length 0 succeeds with no samples.
bool decodeWav(std::span<const uint8_t> bytes, ClipData& out, std::string& error) {
  if (bytes.size() < 12 || !tagIs(bytes, 0, "RIFF") || !tagIs(bytes, 8, "WAVE")) {
    error = "not a RIFF/WAVE file";
    return false;
  }
  WavFormat format;
  bool haveFormat = false;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    // Held in 64 bits so that adding the padding byte below cannot wrap, even for a length of
    // 0xFFFFFFFF.
    const uint64_t length = readU32(bytes, pos + 4);
    const size_t body = pos + 8;
    const uint64_t available = bytes.size() - body;
    if (tagIs(bytes, pos, "fmt ")) {
      if (length > available) {
        error = "the fmt chunk is cut short";
        return false;
      }
      if (!readFormat(bytes.subspan(body, static_cast<size_t>(length)), format, error))
        return false;
      haveFormat = true;
    } else if (tagIs(bytes, pos, "data")) {
      // The samples cannot be interpreted without the format, and decoding happens right here, so
      // the order of the two chunks matters.
      if (!haveFormat) {
        error = "the data chunk comes before the fmt chunk";
        return false;
      }
      if (length > available) {
        error = fmt::format("the data chunk is cut short ({} of {} bytes)", available, length);
        return false;
      }
      out = ClipData{};
      out.frequency = format.rate;
      out.channels = format.channels;
      decodeSamples(bytes.subspan(body, static_cast<size_t>(length)), format, out);
      return true;
    }
    // Chunks are padded to an even size: a length of 5 moves on by 6. The limit of `available`
    // keeps `pos` inside the file when the last padding byte is absent or the length is too large.
    pos = body + static_cast<size_t>(std::min<uint64_t>(length + (length & 1), available));
    if (length > available) break;
  }
  error = haveFormat ? "there is no data chunk" : "there is no fmt chunk";
  return false;
}

// ---- AudioClip -------------------------------------------------------------------------------

void AudioClip::describe(ClassBuilder<AudioClip>& b) {
  b.field("file", &AudioClip::file, contentFileOps()).field("recipe", &AudioClip::recipe);
}

// Marked as prepared at once, so a later prepare() keeps these samples instead of looking for a
// file or recipe. The name takes the place of an asset path.
std::unique_ptr<AudioClip> AudioClip::fromSamples(std::vector<int16_t> samples, int frequency,
                                                  std::string name) {
  auto clip = std::make_unique<AudioClip>();
  auto data = std::make_shared<ClipData>();
  data->samples = std::move(samples);
  data->frequency = std::max(frequency, 1);
  clip->data_ = std::move(data);
  clip->prepared_ = true;
  clip->setAssetPath(std::move(name));
  return clip;
}

std::unique_ptr<AudioClip> AudioClip::fromRecipe(SoundRecipe recipe, Log& log, std::string name) {
  auto clip = std::make_unique<AudioClip>();
  clip->recipe = std::move(recipe);
  clip->setAssetPath(std::move(name));
  // The empty content root does no harm: `file` is not set here, and readSound uses the root only
  // for files.
  clip->prepare(std::filesystem::path(), log);
  return clip;
}

// The result tells whether there is sound to play, not whether work was done: a clip that was
// prepared but came out empty gives false on every call.
bool AudioClip::prepare(World& world) {
  if (prepared_) return length() > 0;
  const ContentLibrary* library = world.findService<ContentLibrary>();
  return prepare(library ? library->root() : std::filesystem::path(), world.log());
}

bool AudioClip::prepare(const std::filesystem::path& contentRoot, Log& log) {
  if (prepared_) return length() > 0;
  AudioClip* self = this;
  prepareAll(std::span(&self, 1), contentRoot, log, 1);
  return length() > 0;
}

// Runs on worker threads, so it changes nothing in the clip and hands its messages back instead of
// logging them. A file or recipe that gives no sound still returns an empty ClipData, not null.
// When both are set the file wins, even if it then fails to decode.
std::shared_ptr<const ClipData> AudioClip::readSound(const std::filesystem::path& contentRoot,
                                                     std::vector<Message>& messages) const {
  auto data = std::make_shared<ClipData>();
  if (!file.empty()) {
    if (!recipe.empty())
      messages.push_back(
          {false, fmt::format("audio: clip '{}' has both a file and a recipe; using the file '{}'",
                              name(), file)});
    std::vector<uint8_t> bytes;
    std::string error;
    const std::optional<std::filesystem::path> path = resolveContentFile(contentRoot, file, error);
    // Each step runs only if the one before it succeeded, so `error` holds the reason of the first
    // that failed.
    if (!path || !readFileBytes(*path, bytes, error) || !decodeWav(bytes, *data, error)) {
      messages.push_back({true, fmt::format("audio: clip '{}': cannot use WAV file '{}': {}",
                                            name(), file, error)});
      *data = ClipData{};
    }
  } else if (!recipe.empty()) {
    std::vector<std::string> problems;
    *data = synthesize(recipe, &problems);
    // Problems in a recipe are warnings, since what synthesize made of it is still used.
    for (const std::string& p : problems)
      messages.push_back({false, fmt::format("audio: clip '{}' recipe: {}", name(), p)});
  } else {
    messages.push_back(
        {true, fmt::format("audio: clip '{}' has neither a file nor a recipe", name())});
  }
  return data;
}

void AudioClip::prepareAll(std::span<AudioClip* const> clips,
                           const std::filesystem::path& contentRoot, Log& log, int threads) {
  // Marked here, on the calling thread, so that a clip listed twice is read once.
  std::vector<AudioClip*> todo;
  for (AudioClip* clip : clips)
    if (clip && !clip->prepared_) {
      clip->prepared_ = true;
      todo.push_back(clip);
    }
  // One slot per clip. Each job writes only to its own, so the threads need no lock.
  struct Read {
    std::shared_ptr<const ClipData> data;
    std::vector<Message> messages;
    std::exception_ptr failure;
  };
  std::vector<Read> reads(todo.size());
  // The longest recipes first, so that no thread is left with a long one at the end.
  std::vector<std::pair<float, size_t>> order;
  for (size_t i = 0; i < todo.size(); ++i) {
    const SoundRecipe& r = todo[i]->recipe;
    // A rough cost, seconds times layers. Clips with a file count as 0 and so sort after the
    // recipes.
    const float work = todo[i]->file.empty() && !r.empty()
                           ? recipeLength(r) * static_cast<float>(r.layers.size())
                           : 0.0f;
    // Negated so that an ascending sort puts the largest first: 2 s with 3 layers gives -6 and
    // comes before 1 s with 1 layer at -1. Equal costs keep the list order through the index.
    order.emplace_back(-work, i);
  }
  std::sort(order.begin(), order.end());
  forEachIndex(order.size(), workerThreads(threads), [&](size_t k) {
    const size_t i = order[k].second;
    try {
      reads[i].data = todo[i]->readSound(contentRoot, reads[i].messages);
    } catch (...) {
      // Kept for the calling thread, which rethrows it below once the messages of the earlier
      // clips are out.
      reads[i].failure = std::current_exception();
    }
  });
  for (size_t i = 0; i < todo.size(); ++i) {
    for (const Message& m : reads[i].messages) m.error ? log.error(m.text) : log.warning(m.text);
    if (reads[i].failure) {
      // As one prepare() after another: the clip that failed stays silent, those after it
      // unprepared.
      for (size_t k = i + 1; k < todo.size(); ++k) todo[k]->prepared_ = false;
      std::rethrow_exception(reads[i].failure);
    }
    todo[i]->data_ = reads[i].data ? reads[i].data : std::make_shared<ClipData>();
  }
}

// A view into data_, empty before preparation; it must not outlive that data.
std::span<const int16_t> AudioClip::samples() const {
  if (!data_) return {};
  return data_->samples;
}

// ---- recipe descriptions -----------------------------------------------------------------------

void SoundLayer::describe(ClassBuilder<SoundLayer>& b) {
  // Each range or maxCount applies to the field named just before it, so a new field must not be
  // put between a field and its limit.
  b.field("wave", &SoundLayer::wave)
      .field("frequency", &SoundLayer::frequency)
      .range(0, 24000)
      .field("endFrequency", &SoundLayer::endFrequency)
      .range(0, 24000)
      .field("sweep", &SoundLayer::sweep)
      .field("start", &SoundLayer::start)
      .range(0, kMaxRecipeSeconds)
      .field("duration", &SoundLayer::duration)
      .range(0, kMaxRecipeSeconds)
      .field("attack", &SoundLayer::attack)
      .range(0, kMaxRecipeSeconds)
      .field("decay", &SoundLayer::decay)
      .range(0, kMaxRecipeSeconds)
      .field("sustain", &SoundLayer::sustain)
      .range(0, 1)
      .field("release", &SoundLayer::release)
      .range(0, kMaxRecipeSeconds)
      .field("gain", &SoundLayer::gain)
      .range(0, 16)
      .field("duty", &SoundLayer::duty)
      .range(0.01, 0.99)
      .field("vibratoRate", &SoundLayer::vibratoRate)
      .range(0, 100)
      .field("vibratoDepth", &SoundLayer::vibratoDepth)
      .range(0, 24)
      .field("cutoff", &SoundLayer::cutoff)
      .range(0, 24000)
      .field("endCutoff", &SoundLayer::endCutoff)
      .range(0, 24000)
      .field("crushBits", &SoundLayer::crushBits)
      .range(0, 15)
      .field("crushRate", &SoundLayer::crushRate)
      .range(0, 48000)
      .field("notes", &SoundLayer::notes)
      .maxCount(kMaxRecipeNotes)
      .field("noteLength", &SoundLayer::noteLength)
      .range(0.001, kMaxRecipeSeconds);
}

void SoundRecipe::describe(ClassBuilder<SoundRecipe>& b) {
  b.field("sampleRate", &SoundRecipe::sampleRate)
      .range(8000, 48000)
      .field("seed", &SoundRecipe::seed)
      .field("normalize", &SoundRecipe::normalize)
      .field("volume", &SoundRecipe::volume)
      .range(0, 1)
      .field("layers", &SoundRecipe::layers)
      .maxCount(kMaxRecipeLayers);
}

// Decodes every loaded clip's file into a local ClipData, so the clips themselves are left
// unprepared or prepared as they were.
void addAudioContentChecks(ContentLibrary& library) {
  library.addValidator([](ContentLibrary& lib) {
    for (const std::string& path : lib.loadedAssets()) {
      const auto* clip = lib.asset<AudioClip>(path);
      if (!clip) continue;
      // Asset fields are named without the class, as the loader names them.
      const std::string rel = "assets/" + path + ".json";
      // The file is looked at first, as in readSound, so the recipe of a clip that has both is not
      // checked.
      if (!clip->file.empty()) {
        // The same reading the game does: a clip that does not decode plays as silence.
        std::vector<uint8_t> bytes;
        std::string error;
        ClipData data;
        if (!readFileBytes(lib.root() / clip->file, bytes, error) || !decodeWav(bytes, data, error))
          lib.report(
              {rel, "", "file", fmt::format("cannot use WAV file '{}': {}", clip->file, error)});
      } else if (clip->recipe.empty()) {
        lib.report({rel, "", "", "the clip has neither a file nor a recipe with layers"});
      } else {
        for (const std::string& p : recipeProblems(clip->recipe))
          lib.report({rel, "", "recipe", p});
      }
    }
  });
}

void registerAudioClasses(ClassRegistry& registry) {
  registry.add<AudioClip>();
  registry.add<AudioSource>();
  registry.add<AudioListener>();
}

}  // namespace engine
