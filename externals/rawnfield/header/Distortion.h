#pragma once

#include <atomic>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "DistoTypes.h"
#include "DistortionDataProvider.h"
#include "LookUp.h"
#include "WorkBuffer.h"

namespace Rawnfield {

// The waveshaper at the heart of the effect: drives a stereo block through
// the curve of one of 42 distortion types with a smoothed amount, three drive
// modes and a dry/wet blend that follows the amount. Each type's curve
// reads the built-in one, which every Distortion of the process shares
// read-only, until it is edited: the first edit copies it into a room of
// this Distortion's own, which the type keeps from then on. Rooms are made
// off the audio path and handed over through a few spare slots (a pointer
// swap): an edit on the audio path takes a spare and allocates nothing.
// The owner keeps the spares filled (supplyRooms() on a thread that may
// allocate, whenever wantsRoom()) and holds an edit back while
// !roomReady(). init() brings every type back to its built-in curve; the
// rooms stay for the next edits.
//
// Call order: construct, init() once (after the provider is built), then
// setSampleRate/setBlockSize, then settings and distort() in any order.
// Nothing here locks: the owner applies settings and curve edits between
// blocks.
class Distortion {
public:
  static constexpr uint32_t kDefaultInterpolationType = Types::kCosineInterpolation;
  // One table per type: the tables beyond them that the design once kept
  // were never read, and cost 12 KB each in every chain.
  static constexpr int kNumTables = Types::kNumDistortionTypes;
  static constexpr int kTypePositions = Types::kNumDistortionTypes + 1;  // 0..42
  static constexpr int kDefaultBlockSize = 1024;
  static constexpr int kTableSize = 512;

  // Read by distort() on every block; nothing in the program changes them.
  static double sMaxShapeFactor;
  static double sDryWetFactor;

  explicit Distortion(DistortionDataProvider& provider);
  virtual ~Distortion();
  Distortion(const Distortion&) = delete;
  Distortion& operator=(const Distortion&) = delete;

  // Loads every type's curve from the provider (discarding edits), selects
  // type 0's table and switches the amount smoother to its running speed.
  void init();
  void setSampleRate(double rate) { sampleRate = rate; }
  // Grows the scratch copies to n frames, at most WorkBuffer::kPieceLimit
  // (never shrinks).
  void setBlockSize(int n);

  // Distorts a stereo block in place. mod, when given, scales the smoothed
  // amount frame by frame. Allocates nothing; blocks longer than the
  // scratch copies are processed in pieces.
  void distort(double** io, double* mod, int n);

  // Settings from normalised control values.
  void setAmount(double v);
  double getAmount() const { return amount; }
  void setType(double v);
  uint32_t getType() const { return type; }
  void setDistoMode(double v);
  uint32_t getDistoMode() const { return mode; }
  void setPrePostMode(double v);
  uint32_t getPrePostMode() const { return prePostMode; }
  void setInterpolation(double v);
  void setPolarity(double v);
  uint32_t getPolarity() const;
  std::string getInterpolationName() const;
  double getNextInterpolation(double v) const;
  float getPrevDistortionType(float v) const;
  float getNextDistortionType(float v) const;
  std::string getDistortionTypeText() const;
  // Type number of a type word (current or older name); 0 when unknown.
  static uint32_t getDistortionType(const std::string& name);

  // Built-in curve of a type, from the provider.
  const double* getData(Types::eDistortionType t) const;
  std::vector<double> getDataVector(Types::eDistortionType t) const;

  // Point access to the current table; NaN and infinities are stored as 0.
  double getLutValue(unsigned short i) const;
  double getLutValue(double x) const;
  void setLutValue(unsigned short i, double value);
  void setLutValue(double x, double value);
  const double* getLutData() const;
  void setLutData(double* data, int count);
  // The current table's curve, writable: a shared one is copied into a
  // room of this Distortion's own first (a spare, when the type has none
  // yet). Allocates nothing. Null before init(), and when the type needs a
  // room and no spare is there (nothing changed).
  double* editableCurve();

  // ---- Rooms for edited curves.
  // Spare rooms kept ready: one edit needs at most one, and the owner's
  // change path takes at most two between two refills of its own.
  static constexpr int kSpareRooms = 2;
  // An edit of the current curve can be made now without allocating.
  bool roomReady() const;
  // A spare slot is empty and some type has no room yet: supplyRooms()
  // would make one. Any thread.
  bool wantsRoom() const;
  // Fills the empty spare slots (never more rooms than types). Allocates
  // (leaving a slot empty when that fails), beside the audio path.
  void supplyRooms();
  // Every type given a room of its own now (for an owner that has no
  // thread to refill the spares from). Not beside the audio path.
  void reserveAllRooms();
  void setUserLutValue(unsigned short i, double value);
  void applyUserData();
  void copyLutData(const Distortion* other);

  // Curve files on the current table. Text: the entries with 10 decimals
  // joined by ","; a text of fewer fields than entries is refused, extra
  // fields are ignored. WAV: mono 32-bit float at 44100 Hz; any mono or
  // stereo WAVE file imports, stretched onto the table with both ends kept
  // and scaled to peak 1. Code: C source of the table. Imports return false
  // and leave the curve as it was when the file cannot be used (a file
  // value that is no finite number included; the program file's curve text
  // through setLutDataString reads such a value as 0). Exports replace the
  // file whole or leave it as it was. Where given, *why says why a file
  // could not be used or written.
  static constexpr size_t kMaxCurveTextBytes = 1048576;  // a real one is at most 7167
  std::string getLutDataString() const;
  bool setLutDataString(const std::string& text, std::string* why = nullptr);
  bool exportToCsv(const std::string& path, std::string* why = nullptr) const;
  bool importLutData(const std::string& path, std::string* why = nullptr);
  bool exportToWAVE(const std::string& path, std::string* why = nullptr) const;
  bool importLutDataFromWAVE(const std::string& path, std::string* why = nullptr);
  bool exportLutDataToCode(const std::string& path, std::string* why = nullptr) const;
  // Every type's table as C source (a table shared by two keys once).
  void writeToHeaderFile(const std::string& path) const;
  // Table 23 sampled at 10000 inputs, one value per line, into
  // kDistortionDataPath in the working folder.
  void saveDistortionData() const;
  static const char* const kDistortionDataPath;

  // Curve actions on the current table; codes 6 and above 7 do nothing.
  void dataAction(Types::eDistoCurveAction action);
  // Where the noise action's numbers start (the same seed, the same noise).
  static void seedNoise(uint32_t seed);
  // The editor's pictures: nCurve points of the effective curve over -1..1
  // and nWave samples of one sine period run through distort() (which
  // advances the amount smoother). Allocates nothing.
  void updateGUIData(double* curve, unsigned short nCurve, double* wave, unsigned short nWave);

  // Fields, accessed directly by the owner where needed.
  DistortionDataProvider& provider;
  double sampleRate = 44100.0;
  bool off = false;
  uint32_t mode = Types::kDistoModeDrive;
  uint32_t prePostMode = 1;
  double driveGain = 15.0;
  double amount = 0.0;
  uint32_t type = Types::kLinear;
  // A type's curve: no tables of its own (init() and the constructor give
  // it the shared ones).
  struct TypeTable : LookUp {
    TypeTable() : LookUp(NoTables{}) {}
  };
  TypeTable tables[kNumTables];
  // The working table the type tables share.
  LookUp::Table working;
  LookUp* current = nullptr;
  // The unit compressor's curve, shared read-only like the built-in type
  // curves (nothing edits it).
  LookUp unitCompressor{LookUp::NoTables{}};
  LookUp userTable;
  // Type number -> table; null where init() has put no key.
  LookUp* typeMap[kTypePositions] = {};
  struct Smoother {
    double a = 0.99;
    double b = 1.0 - 0.99;
    double state = 0.0;
  } amountSmoother;
  // Set by an owner that runs the unit oversampled for the alias-free
  // quality: the hard limit after the drive is then taken through its
  // antiderivative (the mean of the limited value over the step from the
  // last sample), which keeps its corners from spraying harmonics far past
  // the oversampled rate. Off, the unit is as it always was.
  bool antialiased = false;
  double lastDriven[2] = {0.0, 0.0};  // per channel, for the antiderivatives
  double lastIn[2] = {0.0, 0.0};
  double curveSums[kTableSize + 1] = {};
  // Once the drive has settled: the whole shape's mean over each step
  // (antialiased only). 70 KB, made by makeSettled() off the audio path
  // before the owner sets antialiased.
  std::unique_ptr<LookUp::SettledShape> settled;
  void makeSettled() {
    if (!settled) settled.reset(new LookUp::SettledShape());
  }
  struct Scratch {
    double* left = nullptr;
    double* right = nullptr;
    int32_t capacity = 0;
    int32_t blockSize = 0;
  } scratch;

private:
  void shapeAntialiased(double* left, double* right, const double* mod, int n, double scale);
  void shapeSettled(double** io, int n, const double* table, double g, double w);
  static constexpr int kPreviewBlock = 256;
  // Entries a type's table takes: the curve and its spare entry.
  static constexpr int kTableStride = kTableSize + 1;

  // Every type's built-in curve as a table holds it, built once per
  // process and read-only.
  static const double* builtInTables(const DistortionDataProvider& provider);

  LookUp* tableForType(uint32_t t) const;
  const DistoData& curveForType(uint32_t t) const;
  void distortPiece(double* left, double* right, const double* mod, int n);

  // Right channel of the wave preview (its result is not shown), so the
  // picture needs no memory of its own on the audio thread.
  double previewRight[kPreviewBlock] = {};
  // editableCurve() for a caller that may allocate (reading a file): a
  // room is made when no spare is there.
  double* editableCurveAnyhow();
  // Each type's room once it has been edited (kTableStride entries), null
  // before: the audio path's own.
  double* rooms[kNumTables] = {};
  // Spares handed over by supplyRooms(), taken by editableCurve().
  std::atomic<double*> spares[kSpareRooms] = {};
  // Rooms made so far (given to types or spare): never more than kNumTables.
  std::atomic<int> roomsMade{0};
};

}  // namespace Rawnfield
