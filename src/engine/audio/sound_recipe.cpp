// Recipe synthesis: oscillators with sweeps, envelopes, vibrato, a swept low-pass filter and a
// bit-crusher, mixed and normalised. Deterministic for a seed on every platform (own noise
// generator, no library distributions).
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/random.h"

namespace engine {

namespace {

constexpr double kTwoPi = 6.283185307179586;

/// One sounding of a layer: the whole layer, or one of its notes.
struct Instance {
  // Both are in seconds, counted from the start of the whole sound. The notes of one layer may
  // overlap, as render() adds each instance into the same mix.
  float start = 0, duration = 0;
  float f0 = 0, f1 = 0;  // frequency at the start and at the end
  uint32_t salt = 0;     // varies the noise between layers and notes
};

// Brings values into range and notes each correction. With a null `out` the texts are dropped but
// the values are still corrected, so recipeLength() plans the same sound as synthesize(). The
// vector is borrowed and must outlive this object.
class Problems {
 public:
  explicit Problems(std::vector<std::string>* out) : out_(out) {}
  float clamp(float v, float lo, float hi, const std::string& where, const char* field) {
    if (std::isfinite(v) && v >= lo && v <= hi) return v;
    // A value that is not finite has no nearest bound, so it becomes `lo`: a gain of 20 turns into
    // 16, but an infinite gain turns into 0.
    const float fixed = std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
    add(fmt::format("{}{} {} is out of {}..{}, using {}", where, field, v, lo, hi, fixed));
    return fixed;
  }
  void add(std::string text) {
    if (out_) out_->push_back(std::move(text));
  }

 private:
  std::vector<std::string>* out_;
};

/// The layer with every value brought into range.
SoundLayer sanitize(const SoundLayer& in, int rate, size_t index, Problems& p) {
  SoundLayer l = in;
  const std::string at = fmt::format("layer {}: ", index);
  const float nyquist = static_cast<float>(rate) / 2;
  // With notes, `frequency` only sets the sweep ratio, so 0 means "no sweep".
  const bool ratioOnly = !l.notes.empty() && l.frequency == 0;
  // Noise may have frequency 0, which Noise::sample() takes as a new value for each sample. The
  // other waves need at least 1 Hz.
  const float minFrequency = l.wave == Wave::Noise ? 0.0f : 1.0f;
  if (!ratioOnly) l.frequency = p.clamp(l.frequency, minFrequency, nyquist, at, "frequency");
  // 0 means "not set" for the end frequency and both cutoffs, so it has to bypass the clamp, which
  // would raise it to the lower bound and switch on a sweep or a filter.
  if (l.endFrequency != 0) l.endFrequency = p.clamp(l.endFrequency, 1, nyquist, at, "endFrequency");
  l.start = p.clamp(l.start, 0, kMaxRecipeSeconds, at, "start");
  l.noteLength = p.clamp(l.noteLength, 0.001f, kMaxRecipeSeconds, at, "noteLength");
  l.duration = p.clamp(l.duration, 0, kMaxRecipeSeconds, at, "duration");
  if (l.notes.empty() && l.duration <= 0) p.add(at + "duration is 0, the layer is silent");
  l.attack = p.clamp(l.attack, 0, kMaxRecipeSeconds, at, "attack");
  l.decay = p.clamp(l.decay, 0, kMaxRecipeSeconds, at, "decay");
  l.sustain = p.clamp(l.sustain, 0, 1, at, "sustain");
  l.release = p.clamp(l.release, 0, kMaxRecipeSeconds, at, "release");
  l.gain = p.clamp(l.gain, 0, 16, at, "gain");
  l.duty = p.clamp(l.duty, 0.01f, 0.99f, at, "duty");
  l.vibratoRate = p.clamp(l.vibratoRate, 0, 100, at, "vibratoRate");
  l.vibratoDepth = p.clamp(l.vibratoDepth, 0, 24, at, "vibratoDepth");
  if (l.cutoff != 0) l.cutoff = p.clamp(l.cutoff, 10, nyquist, at, "cutoff");
  if (l.endCutoff != 0) l.endCutoff = p.clamp(l.endCutoff, 10, nyquist, at, "endCutoff");
  if (l.crushBits != 0 && (l.crushBits < 2 || l.crushBits > 15)) {
    const int32_t fixed = std::clamp<int32_t>(l.crushBits, 2, 15);
    p.add(fmt::format("{}crushBits {} is out of 2..15, using {}", at, l.crushBits, fixed));
    l.crushBits = fixed;
  }
  l.crushRate = p.clamp(l.crushRate, 0, static_cast<float>(rate), at, "crushRate");
  return l;
}

std::vector<Instance> instancesOf(const SoundLayer& l, size_t index, Problems& p) {
  std::vector<Instance> out;
  const float f1 = l.endFrequency > 0 ? l.endFrequency : l.frequency;
  // The +1 keeps the salt of layer 0 from being zero. The unsigned product wraps around, which is
  // well defined and the same on every platform.
  const uint32_t salt = static_cast<uint32_t>(index + 1) * 0x9E3779B9u;
  if (l.notes.empty()) {
    if (l.duration > 0) out.push_back({l.start, l.duration, l.frequency, f1, salt});
    return out;
  }
  // A note keeps the layer's sweep as a ratio, so a rising blip rises on every note.
  const float ratio = l.frequency > 0 ? f1 / l.frequency : 1.0f;
  // `noteLength` spaces the starts and `duration` says how long a note sounds. With 0.1 and 0.25,
  // the third note starts at 0.2 while the first is still sounding until 0.25.
  const float duration = l.duration > 0 ? l.duration : l.noteLength;
  if (l.notes.size() > kMaxRecipeNotes)
    p.add(fmt::format("layer {}: {} notes, only the first {} play", index, l.notes.size(),
                      kMaxRecipeNotes));
  for (size_t i = 0; i < std::min(l.notes.size(), kMaxRecipeNotes); ++i) {
    const float f = noteFrequency(l.notes[i]);
    if (f < 0) p.add(fmt::format("layer {}: note '{}' is not a note name", index, l.notes[i]));
    // Rests (0) and bad names (-1) both give no instance. Their index still counts, so the notes
    // after them keep their place in time.
    if (f <= 0) continue;
    // With frequency 400 and endFrequency 800 the ratio is 2, so an A4 sweeps from 440 to 880.
    out.push_back({l.start + static_cast<float>(i) * l.noteLength, duration, f, f * ratio,
                   salt + static_cast<uint32_t>(i) * 7919u});
  }
  return out;
}

struct Plan {
  int rate = 22050;
  std::vector<std::pair<SoundLayer, std::vector<Instance>>> layers;
  float length = 0;
};

// Does all checking and timing without computing a sample. Length queries, problem lists and
// synthesis share it and so agree on which instances play.
Plan plan(const SoundRecipe& recipe, Problems& p) {
  Plan out;
  out.rate = static_cast<int>(
      p.clamp(static_cast<float>(recipe.sampleRate), 8000, 48000, "", "sampleRate"));
  if (recipe.layers.size() > kMaxRecipeLayers)
    p.add(fmt::format("{} layers, only the first {} play", recipe.layers.size(), kMaxRecipeLayers));
  // Synthesis costs the summed length of every layer and note: bounded, so that a recipe set
  // from code cannot keep the game busy for minutes.
  float budget = kMaxRecipeRenderSeconds;
  for (size_t i = 0; i < std::min(recipe.layers.size(), kMaxRecipeLayers); ++i) {
    SoundLayer l = sanitize(recipe.layers[i], out.rate, i, p);
    std::vector<Instance> inst = instancesOf(l, i, p);
    for (size_t k = 0; k < inst.size(); ++k) {
      // Overlapping instances are charged in full, since each costs its own pass in render()
      // however short the finished sound is.
      budget -= std::min(inst[k].duration, kMaxRecipeSeconds);
      if (budget < 0) {
        p.add(fmt::format("layer {}: more than {} s of layers and notes in all, the rest is silent",
                          i, kMaxRecipeRenderSeconds));
        // Instance k is the first that no longer fits, so it goes along with those after it. The
        // layer keeps its earlier instances and is still stored below, and then the loop over
        // layers ends.
        inst.resize(k);
        break;
      }
    }
    for (const Instance& n : inst) out.length = std::max(out.length, n.start + n.duration);
    out.layers.emplace_back(std::move(l), std::move(inst));
    if (budget < 0) break;
  }
  if (out.length > kMaxRecipeSeconds) {
    p.add(fmt::format("the sound lasts {} s, cut to {} s", out.length, kMaxRecipeSeconds));
    // Instances keep their own times. render() stops at the end of the mix, which is sized from
    // this length.
    out.length = kMaxRecipeSeconds;
  }
  return out;
}

/// Level of the envelope `t` seconds into an instance lasting `duration`.
float envelope(const SoundLayer& l, float duration, float t) {
  if (t < 0 || t >= duration) return 0;
  auto beforeRelease = [&](float x) {
    // A zero attack or decay fails its `<` test, so neither division can meet a zero.
    if (x < l.attack) return x / l.attack;
    x -= l.attack;
    if (x < l.decay) return 1 - (1 - l.sustain) * x / l.decay;
    return l.sustain;
  };
  const float release = std::min(l.release, duration);
  const float releaseAt = duration - release;
  // The fall starts from the level reached at `releaseAt`, even in the middle of the attack or
  // decay, so the envelope has no jump there.
  if (release > 0 && t >= releaseAt) return beforeRelease(releaseAt) * (duration - t) / release;
  return beforeRelease(t);
}

// std::lround of a sample (|x| <= 32767) without the library call made for every sample: half
// away from zero, exact in double where x + 0.5 cannot round. Not a number gives silence.
int16_t roundedSample(float x) {
  if (!(x == x)) return 0;
  const double d = x;
  // The cast cuts towards zero, so the half must carry the sign of the sample: -2.6 becomes -3.1
  // and then -3, 2.4 becomes 2.9 and then 2.
  return static_cast<int16_t>(static_cast<int32_t>(d + std::copysign(0.5, d)));
}

// An exponential sweep covers equal ratios in equal times: from 200 to 800, u = 0.5 gives 400,
// where the linear one gives 500. A ratio needs two positive ends, so other values use the linear
// form.
float sweepValue(Sweep sweep, float a, float b, float u) {
  if (a == b) return a;
  if (sweep == Sweep::Linear || a <= 0 || b <= 0) return a + (b - a) * u;
  return a * std::pow(b / a, u);
}

/// Two-pole low-pass (Butterworth response), coefficients refreshed as the cutoff moves.
class LowPass {
 public:
  // Changes the coefficients but not the stored samples, so the cutoff can move during a sound
  // without restarting the filter. The cap at 0.45 of the rate keeps w below pi, where the sine
  // would reach 0 and the damping vanish.
  void setCutoff(float hz, float rate) {
    const double w = kTwoPi * std::min(hz, 0.45f * rate) / rate;
    const double alpha = std::sin(w) / (2 * 0.70710678);
    const double c = std::cos(w), a0 = 1 + alpha;
    b0_ = (1 - c) / 2 / a0;
    b1_ = (1 - c) / a0;
    a1_ = -2 * c / a0;
    a2_ = (1 - alpha) / a0;
  }
  float process(float x) {
    // The weights of x and x2_ are equal in this low-pass, so b0_ serves for both. The history is
    // kept in double because rounding errors feed back through y1_ and y2_.
    const double y = b0_ * x + b1_ * x1_ + b0_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return static_cast<float>(y);
  }

 private:
  double b0_ = 1, b1_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

/// Noise with new values at `rate` Hz, joined linearly (white noise when rate is 0).
class Noise {
 public:
  // `prev_` is still 0 here, so joined noise starts at 0 and moves to this first value.
  explicit Noise(uint32_t seed) : random_(seed) { next_ = draw(); }
  // `step` is the number of new values per output sample. At 0.25, four calls lead from one random
  // value to the next.
  float sample(double step) {
    if (step <= 0 || step >= 1) return draw();
    phase_ += step;
    while (phase_ >= 1) {
      phase_ -= 1;
      prev_ = next_;
      next_ = draw();
    }
    return static_cast<float>(prev_ + (next_ - prev_) * phase_);
  }

 private:
  float draw() { return random_.value() * 2 - 1; }
  Random random_;
  double phase_ = 0;
  float prev_ = 0, next_ = 0;
};

// Expects `phase` in 0..1, one turn of the wave. The triangle starts at -1, crosses 0 at 0.25,
// peaks at 0.5 and is back at -1 at the end. Noise has no phase and is made by the Noise class.
float oscillator(Wave wave, double phase, float duty) {
  switch (wave) {
    case Wave::Sine: return static_cast<float>(std::sin(kTwoPi * phase));
    case Wave::Square: return phase < duty ? 1.0f : -1.0f;
    case Wave::Saw: return static_cast<float>(2 * phase - 1);
    case Wave::Triangle: return static_cast<float>(phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase);
    case Wave::Noise: break;
  }
  return 0;
}

void render(const SoundLayer& l, const Instance& n, uint32_t seed, int rate,
            std::vector<float>& mix) {
  const float fr = static_cast<float>(rate);
  const size_t first = static_cast<size_t>(std::lround(n.start * fr));
  // This also keeps the subtraction below from wrapping around, as both values are unsigned.
  if (first >= mix.size()) return;
  const size_t count =
      std::min(static_cast<size_t>(std::lround(n.duration * fr)), mix.size() - first);
  const bool filtered = l.cutoff > 0;
  const float c1 = l.endCutoff > 0 ? l.endCutoff : l.cutoff;
  // The number of steps on each side of zero: 4 bits give 8, so 0.3 becomes round(2.4) / 8 = 0.25.
  const float crushLevels = l.crushBits > 0 ? std::exp2(static_cast<float>(l.crushBits - 1)) : 0;
  Noise noise(seed ^ n.salt);
  LowPass filter;
  // A hold phase of 1 makes the first sample pass the test below, so the output does not begin
  // with the empty `held`.
  double phase = 0, holdPhase = 1;
  float held = 0;
  for (size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / fr;
    const float u = t / n.duration;
    float f = sweepValue(l.sweep, n.f0, n.f1, u);
    // The depth is in semitones: at a depth of 12 the frequency swings between half and double.
    if (l.vibratoDepth > 0 && l.vibratoRate > 0)
      f *=
          std::exp2(l.vibratoDepth * std::sin(static_cast<float>(kTwoPi) * l.vibratoRate * t) / 12);
    float v;
    if (l.wave == Wave::Noise) {
      v = noise.sample(f / fr);
    } else {
      v = oscillator(l.wave, phase, l.duty);
      // Adding up the steps keeps the wave continuous while f changes. A phase computed as f * t
      // would jump with each change of f.
      phase += f / fr;
      phase -= std::floor(phase);
    }
    if (filtered) {
      // The sine, cosine and power are worth computing once in 32 samples. i = 0 is among them, so
      // the filter has its cutoff before the first sample.
      if (i % 32 == 0) filter.setCutoff(sweepValue(Sweep::Exponential, l.cutoff, c1, u), fr);
      v = filter.process(v);
    }
    v *= envelope(l, n.duration, t);
    if (l.crushRate > 0) {
      // Sample and hold: at half the output rate the phase grows by 0.5, so after the start a new
      // value is taken at every second sample and repeated in between.
      holdPhase += l.crushRate / fr;
      if (holdPhase >= 1) {
        holdPhase -= std::floor(holdPhase);
        held = v;
      }
      v = held;
    }
    if (crushLevels > 0) v = std::round(v * crushLevels) / crushLevels;
    mix[first + i] += v * l.gain;
  }
}

}  // namespace

// Returns the frequency in Hz, 0 for a rest and -1 for text that is no note. Callers must tell the
// last two apart by sign.
float noteFrequency(std::string_view note) {
  if (note == "-" || note == "rest") return 0;
  if (note.size() < 2) return -1;
  static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
  if (letter < 'A' || letter > 'G') return -1;
  int semitone = kSemitones[letter - 'A'];
  size_t i = 1;
  if (note[i] == '#') {
    ++semitone;
    ++i;
  } else if (note[i] == 'b') {
    --semitone;
    ++i;
  }
  const bool negative = i < note.size() && note[i] == '-';
  if (negative) ++i;
  // Exactly one character, a digit, must be left. The length is tested first, so a note like "A#"
  // is refused before note[i] would read past its end.
  if (i + 1 != note.size() || !std::isdigit(static_cast<unsigned char>(note[i]))) return -1;
  const int octave = (note[i] - '0') * (negative ? -1 : 1);
  // Octaves change at C: A4 is 5 * 12 + 9 = 69, which gives 440 Hz, and Cb4 is 60 - 1 = 59, the
  // same as B3.
  const int midi = (octave + 1) * 12 + semitone;
  return 440.0f * std::exp2(static_cast<float>(midi - 69) / 12.0f);
}

float recipeLength(const SoundRecipe& recipe) {
  Problems quiet(nullptr);
  return plan(recipe, quiet).length;
}

std::vector<std::string> recipeProblems(const SoundRecipe& recipe) {
  std::vector<std::string> out;
  Problems p(&out);
  (void)plan(recipe, p);
  return out;
}

// Layers are summed as floats with no limit on the way. The peak is known only once every instance
// is in, so scaling and conversion to 16 bits need a second pass.
ClipData synthesize(const SoundRecipe& recipe, std::vector<std::string>* problems) {
  Problems p(problems);
  const Plan pl = plan(recipe, p);
  std::vector<float> mix(static_cast<size_t>(std::lround(pl.length * static_cast<float>(pl.rate))));
  for (const auto& [layer, instances] : pl.layers)
    for (const Instance& n : instances) render(layer, n, recipe.seed, pl.rate, mix);

  float peak = 0;
  for (float v : mix) peak = std::max(peak, std::abs(v));
  const float volume = p.clamp(recipe.volume, 0, 1, "", "volume");
  // Normalising brings the loudest sample to `volume`: a peak of 2 and a volume of 0.5 scale by
  // 0.25. A silent mix has peak 0 and must not be divided by it.
  const float scale = recipe.normalize ? (peak > 0 ? volume / peak : 0) : volume;
  ClipData out;
  out.frequency = pl.rate;
  out.samples.resize(mix.size());
  for (size_t i = 0; i < mix.size(); ++i)
    out.samples[i] = roundedSample(std::clamp(mix[i] * scale, -1.0f, 1.0f) * 32767);
  return out;
}

}  // namespace engine
