/*
 * Checks the distortion chain and the three-chain unit built around it. The single-chain tests
 * build each DistortionFx through makeChain, which runs init() and then applies Settings, and
 * compare its process() with calling the same units by hand. The Unit fixture shares one
 * DistoFxUnit across its tests, so each test inherits the settings the earlier ones left. The
 * SharedCurves tests build fresh units and compare whole 512-entry curves. They show that a curve
 * edit stays in one chain of one unit, that it costs no allocation, and that it changes only that
 * chain's sound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "DistortionFx.h"
#include "alloc_hook.h"
#include "block.h"
#include "test_provider.h"

using Rawnfield::DistoFxUnit;
using Rawnfield::DistortionFx;
namespace Types = Rawnfield::Types;

namespace {

// A test signal that every unit of the chain changes.
Block signal(int n) {
  Block b(n);
  for (int i = 0; i < n; ++i) {
    // The left channel adds a small fast sine to a slow 0.8 sine, so its peaks stay within 0.83.
    // The right channel is a single slower cosine, so the two channels differ.
    b.l[i] = 0.8 * std::sin(0.05 * i) + 0.03 * std::sin(1.3 * i);
    b.r[i] = 0.6 * std::cos(0.031 * i);
  }
  return b;
}

// Settings under which each unit of a chain has an audible effect.
struct Settings {
  // Each value is a normalised setting passed to that unit's setter. Applying the same Settings to
  // two chains leaves them in the same state, which the sample-exact comparisons below depend on.
  void apply(DistortionFx& c) const {
    c.bitCrasher.setQuantization(0.5);
    c.smpRateConverter.setSampleRateConversion(0.6);
    c.noiseGate.setThreshold(0.55);
    c.distortion.setType(25.0 / 42.0);
    c.distortion.setDistoMode(0.5);
    c.distortion.setAmount(0.7);
    c.dynShaper.setAmount(0.8);
    c.dynShaper.setMode(1.0 / 3.0);
  }
};

// Each call builds a separate chain from testProvider() and applies the settings after init(). Two
// chains made this way start alike and can be compared sample by sample.
std::unique_ptr<DistortionFx> makeChain() {
  auto c = std::make_unique<DistortionFx>(testProvider());
  c->init();
  Settings().apply(*c);
  return c;
}

// The five units run in the chain's order: bit crusher, sample-rate
// reducer, noise gate, distortion, dynamic shaper.
TEST(DistortionFx, RunsItsUnitsInOrder) {
  auto chain = makeChain();
  // The twin's units are called one at a time on its own copy of the block. Exact equality then
  // shows that process() does nothing between the units but pass the block on.
  auto parts = makeChain();  // the same units, driven one by one
  // byHand and swapped are copied from viaChain before it is processed, so all three start from
  // the same input.
  Block viaChain = signal(256), byHand = viaChain, swapped = viaChain;
  // Null modulation pointers here match the null second argument passed to distort() and the
  // shaper below.
  chain->process(viaChain.io, nullptr, nullptr, 256);

  parts->bitCrasher.process(byHand.io, 256);
  parts->smpRateConverter.process(byHand.io, 256);
  // The gate takes separate input and output buffers; passing the same buffers for both processes
  // the block in place.
  parts->noiseGate.process(byHand.io, byHand.io, 256);
  parts->distortion.distort(byHand.io, nullptr, 256);
  parts->dynShaper.process(byHand.io, nullptr, 256);
  EXPECT_EQ(viaChain.l, byHand.l);
  EXPECT_EQ(viaChain.r, byHand.r);

  // The order matters for these settings: the shaper before the
  // distortion gives another block.
  auto other = makeChain();
  // A third chain runs the same units with the shaper and the distortion swapped; only its left
  // channel is required to differ.
  other->bitCrasher.process(swapped.io, 256);
  other->smpRateConverter.process(swapped.io, 256);
  other->noiseGate.process(swapped.io, swapped.io, 256);
  other->dynShaper.process(swapped.io, nullptr, 256);
  other->distortion.distort(swapped.io, nullptr, 256);
  EXPECT_NE(viaChain.l, swapped.l);
}

TEST(DistortionFx, ModulationReachesDistortionAndShaper) {
  auto a = makeChain(), b = makeChain();
  Block x = signal(64), y = x;
  std::vector<double> zero(64, 0.0);
  // A buffer of zeros is not treated like no modulation: the left output with zero.data() differs
  // from the run with nullptr.
  a->process(x.io, zero.data(), zero.data(), 64);
  b->process(y.io, nullptr, nullptr, 64);
  EXPECT_NE(x.l, y.l);
}

TEST(DistortionFx, RateAndBlockSizeReachTheUnits) {
  // This chain is built without init(); only the setters that pass the rate and the block size are
  // exercised.
  DistortionFx c(testProvider());
  // One call on the chain sets the rate on the distortion, the shaper and the reducer.
  c.setSampleRate(48000.0);
  EXPECT_EQ(c.distortion.sampleRate, 48000.0);
  EXPECT_EQ(c.dynShaper.sampleRate, 48000.0);
  EXPECT_EQ(c.smpRateConverter.sampleRate, 48000.0);
  c.setBlockSize(4096);
  // The distortion's copies stop at the piece limit (longer blocks go in
  // pieces); the reducer takes the block length itself.
  EXPECT_EQ(c.distortion.scratch.capacity, Rawnfield::WorkBuffer::kPieceLimit);
  EXPECT_EQ(c.smpRateConverter.scratchLeft.capacity, 4096);
  EXPECT_EQ(c.smpRateConverter.scratchRight.capacity, 4096);
}

// Bypassed, the chain still gates: the gate has no bypass.
TEST(DistortionFx, BypassedChainStillGates) {
  auto c = makeChain();
  c->noiseGate.setThreshold(0.5);  // 0.0625
  // Bypass sets off on the crusher and the distortion and bypass on the shaper and the reducer;
  // the gate has no flag and keeps working.
  c->setBypass(true);
  EXPECT_TRUE(c->bitCrasher.off);
  EXPECT_TRUE(c->distortion.off);
  EXPECT_TRUE(c->dynShaper.bypass);
  EXPECT_TRUE(c->smpRateConverter.bypass);
  // Both channels sit at a constant 0.5, above the gate threshold.
  Block warm(600, 0.5, 0.5);  // the shaper's ramp runs out
  c->process(warm.io, nullptr, nullptr, 600);
  EXPECT_TRUE(c->dynShaper.isFadedOut());
  // At the 0.0625 threshold, samples below it in magnitude become 0. So 0.05, -0.04 and -0.0624
  // are zeroed, while 0.3, 0.7, -0.3 and 0.2 pass; 0.0 stays 0.
  Block b({0.05, 0.3, -0.04, 0.7}, {-0.0624, -0.3, 0.2, 0.0});
  c->process(b.io, nullptr, nullptr, 4);
  EXPECT_EQ(b.l, (std::vector<double>{0.0, 0.3, 0.0, 0.7}));
  EXPECT_EQ(b.r, (std::vector<double>{0.0, -0.3, 0.2, 0.0}));

  // Leaving bypass clears both off flags, and the shaper's fade gain restarts from one step of
  // 0.002 rather than full gain.
  c->setBypass(false);
  EXPECT_FALSE(c->bitCrasher.off);
  EXPECT_FALSE(c->distortion.off);
  EXPECT_EQ(c->dynShaper.fadeGain, 0.002);
}

TEST(DistortionFx, BypassRampsOnlyTheShaper) {
  auto a = makeChain();
  a->setBypass(true);
  Block b = signal(16);
  // After 16 frames the fade gain stands at 0.998 - 16 × 0.002 = 0.966.
  a->process(b.io, nullptr, nullptr, 16);
  // Crusher, reducer and distortion stopped at once; the shaper's fade
  // gain has taken 16 steps.
  EXPECT_NEAR(a->dynShaper.fadeGain, 0.998 - 16 * 0.002, 1e-12);
}

// One unit for the fan-out tests: building the provider and three chains
// once is enough.
class Unit : public ::testing::Test {
protected:
  // The unit is made on the heap once per suite, and init() loads the provider and all three
  // chains. TearDownTestSuite deletes it and sets the pointer back to null.
  static void SetUpTestSuite() {
    unit = new DistoFxUnit;
    unit->init();
  }
  static void TearDownTestSuite() {
    delete unit;
    unit = nullptr;
  }
  static DistoFxUnit* unit;
};
DistoFxUnit* Unit::unit = nullptr;

TEST_F(Unit, InitLoadsEveryChain) {
  // Each chain's distortion must have a current table and must refer to the unit's single
  // provider, compared by address.
  for (DistortionFx& c : unit->chains) {
    ASSERT_NE(c.distortion.current, nullptr);
    EXPECT_EQ(&c.distortion.provider, &unit->provider);
  }
  // master(), audio() and subBand() are chains 0, 1 and 2.
  EXPECT_EQ(&unit->master(), &unit->chains[0]);
  EXPECT_EQ(&unit->audio(), &unit->chains[1]);
  EXPECT_EQ(&unit->subBand(), &unit->chains[2]);
}

// Which plug-in setting reaches which chain.
TEST_F(Unit, SettingsFanOutToTheirChains) {
  // Each row holds a unit setter, a check run on one chain, and for each of the three chains
  // whether that check must pass.
  struct Row {
    const char* name;
    std::function<void(DistoFxUnit&)> set;
    std::function<bool(DistortionFx&)> reached;
    bool chains[3];
  };
  // Only the amount row leaves the sub-band chain out, and its amount is checked to stay 0.0 after
  // the loop. The off and on rows act on the crusher as well as the distortion.
  const Row rows[] = {
      {"bit crusher",
       [](DistoFxUnit& u) { u.setQuantization(0.5); },
       [](DistortionFx& c) { return c.bitCrasher.quantization == 0.25; },
       {true, true, true}},
      {"rate reduction",
       [](DistoFxUnit& u) { u.setSampleRateConversion(0.5); },
       [](DistortionFx& c) { return c.smpRateConverter.ratio == 0.125; },
       {true, true, true}},
      {"gate",
       [](DistoFxUnit& u) { u.setGateThreshold(0.5); },
       [](DistortionFx& c) { return c.noiseGate.threshold == 0.0625; },
       {true, true, true}},
      {"amount",
       [](DistoFxUnit& u) { u.setDistortionAmount(0.7); },
       [](DistortionFx& c) { return c.distortion.getAmount() == 0.7; },
       {true, true, false}},
      {"type",
       [](DistoFxUnit& u) { u.setDistortionType(0.5); },
       [](DistortionFx& c) { return c.distortion.getType() == 21; },
       {true, true, true}},
      {"mode",
       [](DistoFxUnit& u) { u.setDistoMode(0.0); },
       [](DistortionFx& c) { return c.distortion.getDistoMode() == 0; },
       {true, true, true}},
      {"interpolation",
       [](DistoFxUnit& u) { u.setInterpolation(0.5); },
       [](DistortionFx& c) { return c.distortion.current->interpolation == 1; },
       {true, true, true}},
      {"polarity",
       [](DistoFxUnit& u) { u.setPolarity(1.0); },
       [](DistortionFx& c) { return c.distortion.getPolarity() == 2; },
       {true, true, true}},
      {"shaper amount",
       [](DistoFxUnit& u) { u.setShaperAmount(0.5); },
       [](DistortionFx& c) { return c.dynShaper.getAmount() == 0.25; },
       {true, true, true}},
      {"shaper invert",
       [](DistoFxUnit& u) { u.setShaperInvert(1.0); },
       [](DistortionFx& c) { return c.dynShaper.getInvert(); },
       {true, true, true}},
      {"shaper type",
       [](DistoFxUnit& u) { u.setShaperType(1.0); },
       [](DistortionFx& c) { return c.dynShaper.getType() == 2; },
       {true, true, true}},
      {"shaper mode",
       [](DistoFxUnit& u) { u.setShaperMode(1.0); },
       [](DistortionFx& c) { return c.dynShaper.getMode() == 3; },
       {true, true, true}},
      {"shaper apply mode",
       [](DistoFxUnit& u) { u.setShaperApplyMode(0.5); },
       [](DistortionFx& c) { return c.dynShaper.getApplyMode() == 1; },
       {true, true, true}},
      {"distortion off",
       [](DistoFxUnit& u) { u.setDistortionOn(0.0); },
       [](DistortionFx& c) { return c.distortion.off && c.bitCrasher.off; },
       {true, true, true}},
      {"distortion on",
       [](DistoFxUnit& u) { u.setDistortionOn(1.0); },
       [](DistortionFx& c) { return !c.distortion.off && !c.bitCrasher.off; },
       {true, true, true}},
  };
  // The rows run in order on the shared unit, so each row sees the settings of the rows before it;
  // "distortion on" undoes "distortion off".
  for (const Row& r : rows) {
    r.set(*unit);
    // The row name and the chain index go into the failure message.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r.reached(unit->chains[c]), r.chains[c]) << r.name << c;
  }
  EXPECT_EQ(unit->subBand().distortion.getAmount(), 0.0);
}

TEST_F(Unit, CurveEditsReachEveryChain) {
  unit->setDistortionType(5.0 / 42.0);
  unit->setLutValue(100, 0.123);
  // A NaN written through the unit is stored as 0.0 in every chain.
  unit->setLutValue(101, std::nan(""));
  for (DistortionFx& c : unit->chains) {
    EXPECT_EQ(c.distortion.getLutValue(static_cast<unsigned short>(100)), 0.123);
    EXPECT_EQ(c.distortion.getLutValue(static_cast<unsigned short>(101)), 0.0);
  }
  // kResetCurve fills the straight line from -1 to 1 over 512 entries. Entry i is -1 + 2i/511, so
  // entry 100 is -1 + 200/511.
  unit->dataAction(Rawnfield::Types::kResetCurve);
  for (DistortionFx& c : unit->chains)
    EXPECT_NEAR(c.distortion.getLutValue(static_cast<unsigned short>(100)), -1.0 + 200.0 / 511.0,
                1e-12);

  std::vector<double> saved(512);
  // The saved curve swings to ±3 and has a NaN at index 7. On restore, every entry is clamped to
  // [-1, 1] and the NaN becomes 0.
  for (int i = 0; i < 512; ++i) saved[i] = 3.0 * std::sin(i * 0.02);
  saved[7] = std::nan("");
  unit->restoreUserCurve(saved.data(), 512);
  for (DistortionFx& c : unit->chains) {
    EXPECT_EQ(c.distortion.getLutValue(static_cast<unsigned short>(7)), 0.0);
    for (int i = 0; i < 512; ++i) {
      if (i == 7) continue;
      ASSERT_EQ(c.distortion.getLutValue(static_cast<unsigned short>(i)),
                std::fmax(-1.0, std::fmin(1.0, saved[i])))
          << i;
    }
  }
  unit->restoreUserCurve(nullptr, 512);  // nothing happens
}

// After a curve import into chain 0, chains 1 and 2 hold identical values,
// names and interpolation codes.
TEST_F(Unit, ImportedCurveIsCopiedFromTheMaster) {
  unit->setDistortionType(3.0 / 42.0);
  Rawnfield::Distortion& m = unit->master().distortion;
  // Only chain 0 is edited, and its name and interpolation are changed too; copyMasterCurve must
  // carry all three over to chains 1 and 2.
  for (unsigned short i = 0; i < 512; ++i) m.setLutValue(i, std::cos(i * 0.01));
  m.current->name = "Imported";
  m.current->interpolation = 0;
  unit->copyMasterCurve();
  for (int c = 1; c < 3; ++c) {
    const Rawnfield::LookUp& t = *unit->chains[c].distortion.current;
    EXPECT_EQ(t.name, "Imported");
    EXPECT_EQ(t.interpolation, 0u);
    // The check reads the current table's base.data directly, not through getLutValue.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(t.base.data[i], m.current->base.data[i]) << c;
  }
}

TEST_F(Unit, AudioRunsThroughChainOneOnly) {
  unit->setDistortionType(25.0 / 42.0);
  unit->setDistortionAmount(0.9);
  unit->setShaperAmount(0.4);
  // Both smoother states are captured after the setters and before processing.
  const double masterState = unit->master().distortion.amountSmoother.state;
  const double subState = unit->subBand().dynShaper.amountSmoother.state;
  Block b = signal(128);
  const Block before = b;
  unit->process(b.io, 128);
  EXPECT_NE(b.l, before.l);
  // Only the audio chain's amount smoother moves during unit->process(); the master and sub-band
  // smoothers keep their states, so those chains processed nothing.
  EXPECT_NE(unit->audio().distortion.amountSmoother.state, masterState);
  EXPECT_EQ(unit->master().distortion.amountSmoother.state, masterState);
  EXPECT_EQ(unit->subBand().dynShaper.amountSmoother.state, subState);
}

TEST_F(Unit, RateBlockSizeAndBypassReachEveryChain) {
  unit->setSampleRate(96000.0);
  unit->setBlockSize(2048);
  unit->setBypass(true);
  for (DistortionFx& c : unit->chains) {
    EXPECT_EQ(c.dynShaper.sampleRate, 96000.0);
    EXPECT_EQ(c.smpRateConverter.sampleRate, 96000.0);
    EXPECT_EQ(c.smpRateConverter.scratchLeft.capacity, 2048);
    EXPECT_TRUE(c.smpRateConverter.bypass);
  }
  unit->setBypass(false);
}

TEST_F(Unit, EditorPicturesComeFromChainZero) {
  // Chains 0 and 1 get different shaper amounts, so pictures from the wrong chain would not match.
  unit->master().dynShaper.setAmount(1.0);
  unit->audio().dynShaper.setAmount(0.2);
  std::vector<double> curve(133), wave(120), expectCurve(133), expectWave(120);
  unit->updateDynShaperGuiData(curve.data(), 133, wave.data(), 120);
  unit->master().dynShaper.updateGUIData(expectCurve.data(), 133, expectWave.data(), 120);
  EXPECT_EQ(curve, expectCurve);
  EXPECT_EQ(wave, expectWave);

  // The distortion buffers are pre-filled with 9.0 so that any write shows up as a change.
  std::vector<double> dcurve(133, 9.0), dwave(120, 9.0);
  unit->updateDistoGuiData(dcurve.data(), 133, dwave.data(), 120);
  EXPECT_NE(dcurve[0], 9.0);
  EXPECT_NE(dwave[30], 9.0);
}

// Every chain of every unit reads the process's built-in curves until an
// edit gives the edited type's curve to that chain alone.
std::vector<double> curveOf(const Rawnfield::Distortion& d) {
  // This copies the 512 entries behind getLutData(), so two curves compare by value, whichever
  // table they point at.
  return std::vector<double>(d.getLutData(), d.getLutData() + 512);
}

std::unique_ptr<DistoFxUnit> unitOnType(double type) {
  // Each unit is new and initialised before its type is set, so it starts on the built-in curves.
  auto u = std::make_unique<DistoFxUnit>();
  u->init();
  u->setDistortionType(type);
  return u;
}

TEST(SharedCurves, AnEditStaysInItsChainAndItsUnit) {
  constexpr double kType = 9.0 / 42.0, kOther = 30.0 / 42.0;
  auto a = unitOnType(kType), b = unitOnType(kType);
  // Unit b is never edited, so it gives the built-in curves of both types.
  const std::vector<double> builtIn = curveOf(b->audio().distortion);
  b->setDistortionType(kOther);
  const std::vector<double> otherBuiltIn = curveOf(b->audio().distortion);
  b->setDistortionType(kType);

  a->audio().distortion.dataAction(Types::kAddNoise);  // chain 1 alone
  const std::vector<double> edited = curveOf(a->audio().distortion);
  // The noise changes chain 1 of unit a but not its other chains, not unit b, and not a unit made
  // later.
  EXPECT_NE(edited, builtIn);
  EXPECT_EQ(curveOf(a->master().distortion), builtIn);
  EXPECT_EQ(curveOf(a->subBand().distortion), builtIn);
  EXPECT_EQ(curveOf(b->audio().distortion), builtIn);
  auto c = unitOnType(kType);  // made after the edit
  EXPECT_EQ(curveOf(c->audio().distortion), builtIn);

  // The chain's other types keep theirs; its edit is there on coming back.
  a->setDistortionType(kOther);
  // Switching type shows the other type's built-in curve; switching back brings the edited curve
  // again.
  EXPECT_EQ(curveOf(a->audio().distortion), otherBuiltIn);
  a->setDistortionType(kType);
  EXPECT_EQ(curveOf(a->audio().distortion), edited);

  // The sound follows: only the edited chain sounds otherwise.
  Settings settings;
  // Every chain of both units gets the same settings and type, so the curve is the only difference
  // left between them.
  for (DistoFxUnit* u : {a.get(), b.get()})
    for (DistortionFx& chain : u->chains) {
      settings.apply(chain);
      chain.distortion.setType(kType);
    }
  Block viaA = signal(256), viaB = viaA, viaMasterA = viaA;
  a->audio().process(viaA.io, nullptr, nullptr, 256);
  b->audio().process(viaB.io, nullptr, nullptr, 256);
  a->master().process(viaMasterA.io, nullptr, nullptr, 256);
  EXPECT_NE(viaA.l, viaB.l);
  // Unit a's unedited master sounds exactly like b's audio chain, on both channels.
  EXPECT_EQ(viaMasterA.l, viaB.l);
  EXPECT_EQ(viaMasterA.r, viaB.r);

  // init() brings every chain back to the built-in curves.
  a->init();
  a->setDistortionType(kType);
  // After a's init() and the same type, all three of a's chains match b's built-in curve again.
  for (DistortionFx& chain : a->chains) EXPECT_EQ(curveOf(chain.distortion), builtIn);
}

// An action on the whole unit runs chain by chain as before: the noise
// action draws each chain's noise in turn.
TEST(SharedCurves, EachChainTakesItsOwnNoise) {
  auto u = unitOnType(12.0 / 42.0), plain = unitOnType(12.0 / 42.0);
  // The reference distortion shares the plain unit's provider and is used to replay the draws one
  // chain at a time.
  Rawnfield::Distortion reference(plain->provider);
  reference.init();
  reference.setType(12.0 / 42.0);
  // Seeding 77 both before the unit's action and before the reference runs lines up their noise
  // draws.
  Rawnfield::Distortion::seedNoise(77);
  u->dataAction(Types::kAddNoise);
  Rawnfield::Distortion::seedNoise(77);
  std::vector<std::vector<double>> expected;
  for (int c = 0; c < 3; ++c) {
    // The reference is re-initialised before each draw while the noise sequence runs on, so the
    // c-th reference curve is chain c's expected one.
    reference.init();
    reference.setType(12.0 / 42.0);
    reference.dataAction(Types::kAddNoise);
    expected.push_back(curveOf(reference));
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(curveOf(u->chains[c].distortion), expected[c]) << c;
  // Consecutive draws differ, so the chains must not share one draw.
  EXPECT_NE(expected[0], expected[1]);
  // The plain unit had no noise added, so none of its chains matches the first draw.
  for (DistortionFx& chain : plain->chains)
    EXPECT_NE(curveOf(chain.distortion), expected[0]);
}

// The first edit of a type takes room the unit already holds: on the audio
// path it allocates nothing. A curve that is the one in place (a state's
// own type curve) leaves the shared one in use.
TEST(SharedCurves, EditsAllocateNothingAndTheSameCurveStaysShared) {
  auto a = unitOnType(20.0 / 42.0), b = unitOnType(20.0 / 42.0);
  const std::vector<double> builtIn = curveOf(b->master().distortion);
  std::vector<double> drawn(512);
  for (int i = 0; i < 512; ++i) drawn[i] = std::sin(i * 0.01);
  long count = -1;
  {
    // The counter counts allocations while it is alive. Every edit in this block, from restores
    // and curve actions to a type change and a value set, must count zero.
    AllocationCounter counter;
    // Restoring exactly the built-in curve keeps every chain on the shared table, checked by
    // pointer.
    a->restoreUserCurve(builtIn.data(), 512);
    for (DistortionFx& chain : a->chains)
      EXPECT_EQ(chain.distortion.getLutData(), b->master().distortion.getLutData());
    a->dataAction(Types::kSmoothCurve);
    a->restoreUserCurve(drawn.data(), 512);
    a->setDistortionType(21.0 / 42.0);
    a->setLutValue(5, 0.5);
    a->dataAction(Types::kQuantizeCurve);
    count = counter.count();
  }
  EXPECT_EQ(count, 0);
  a->setDistortionType(20.0 / 42.0);
  for (DistortionFx& chain : a->chains) {
    EXPECT_NE(chain.distortion.getLutData(), b->master().distortion.getLutData());
    for (int i = 0; i < 512; ++i)
      ASSERT_EQ(chain.distortion.getLutValue(static_cast<unsigned short>(i)), drawn[i]) << i;
  }
  EXPECT_EQ(curveOf(b->master().distortion), builtIn);
}

}  // namespace
