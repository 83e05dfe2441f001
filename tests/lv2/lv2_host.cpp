/*
 * Hosts the plug-in named by kPluginUri from the build's own bundle through lilv, for tests. World
 * is a process-wide singleton that loads the bundle and owns the URID map used by every Instance
 * and message. An Instance reads the port table, builds features and options, and instantiates the
 * plug-in. Each runBlock connects audio, delivers worker responses, and runs the plug-in under
 * allocation and lock probes with thread CPU time and page faults. It then parses the atom output
 * into Messages and faults, resets the atom ports and serves worker requests. Requests wait in
 * fixed slots served after each block, or go through rings to a background thread when
 * workerThread is set.
 */
#include "lv2_host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "alloc_probe.h"
#include "lock_probe.h"

namespace lv2host {

// Measures CPU time of the calling thread only, so other threads' work does not enter a block's
// timing.
double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Counts minor plus major faults of this thread so far; runBlock subtracts a before value from an
// after value.
long threadPageFaults() {
  rusage u;
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

// The noise seed is fixed, so every call with the same arguments returns the same samples. The
// envelope 0.2 + 0.7·|sin(2π·1.3t)| ranges from 0.2 to 0.9. The left channel is 110 Hz plus noise,
// and the right is 331 Hz at 0.8 of the level minus the same noise.
Stereo testSignal(size_t frames, double rate) {
  Stereo s(frames);
  uint32_t noise = 12345;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double level = 0.2 + 0.7 * std::fabs(std::sin(2.0 * M_PI * 1.3 * t));
    // Linear congruential step in unsigned 32-bit arithmetic, which wraps modulo 2^32.
    noise = noise * 1664525u + 1013904223u;
    // The top 24 bits scaled to [0, 1), centred and scaled by 0.02, give noise in [-0.01, 0.01).
    const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
    s.l[i] = static_cast<float>(level * std::sin(2.0 * M_PI * 110.0 * t) + n);
    s.r[i] = static_cast<float>(level * 0.8 * std::sin(2.0 * M_PI * 331.0 * t + 0.3) - n);
  }
  return s;
}

std::vector<std::string> outsideHostEnvironment() {
  // Points an outside host at the same bundle folder the tests load.
  std::vector<std::string> env = {"LV2_PATH=" + World::bundleDir()};
#ifdef HB_SANITIZER_RUNTIMES
  // Leaks are the test programs' to find, not the outside host's.
  env.push_back(std::string("LD_PRELOAD=") + HB_SANITIZER_RUNTIMES);
  // With the sanitizer runtimes preloaded, leak reports are turned off for the outside host.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  return env;
}

// Builds one shell prefix from the environment list, quoting each value. For example,
// "LV2_PATH=/b" becomes "LV2_PATH='/b' ", with the trailing space.
std::string outsideHostCommandPrefix() {
  std::string prefix;
  for (const std::string& e : outsideHostEnvironment())
    prefix += e.substr(0, e.find('=') + 1) + "'" + e.substr(e.find('=') + 1) + "' ";
  return prefix;
}

// ---------------------------------------------------------------- World

namespace {
std::mutex gMapLock;
// The URID of a URI is its position plus one, so 0 is never handed out.
std::vector<std::string>* gUris;  // index + 1 is the URID; never freed

// A linear search returns the existing URID, and an unknown URI is appended. The first URI mapped
// gets 1, the second gets 2, and mapping the first again returns 1. The mutex serializes callers
// on any thread.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
  std::lock_guard<std::mutex> lock(gMapLock);
  for (size_t i = 0; i < gUris->size(); ++i)
    if ((*gUris)[i] == uri) return static_cast<LV2_URID>(i + 1);
  gUris->push_back(uri);
  return static_cast<LV2_URID>(gUris->size());
}

const char* unmapUri(LV2_URID_Unmap_Handle, LV2_URID urid) {
  std::lock_guard<std::mutex> lock(gMapLock);
  // URID 0 and any value past the table unmap to nullptr.
  if (urid == 0 || urid > gUris->size()) return nullptr;
  return (*gUris)[urid - 1].c_str();
}
}  // namespace

std::string World::bundleDir() {
  // A program that makes fixtures with another build's bundle names its
  // folder; the tests always use their own build's.
  const char* other = getenv("HB_LV2_FIXTURE_DIR");
  // An unset or empty variable falls back to the compiled-in HB_LV2_DIR.
  return other && *other ? other : HB_LV2_DIR;
}

World::World() {
  // This runs once, because World is built only through get().
  gUris = new std::vector<std::string>;
  gUris->reserve(4096);  // c_str() of mapped URIs stays valid
  mMap.handle = nullptr;
  mMap.map = mapUri;
  mUnmap.handle = nullptr;
  mUnmap.unmap = unmapUri;
  // Only the build folder's bundle: an installed copy must not stand in.
  mWorld = lilv_world_new();
  // Loads just this bundle by its file URI instead of scanning every LV2 folder.
  LilvNode* bundle = lilv_new_file_uri(mWorld, nullptr, (bundleDir() + "/harshbloom.lv2/").c_str());
  lilv_world_load_bundle(mWorld, bundle);
  lilv_node_free(bundle);
  LilvNode* uri = lilv_new_uri(mWorld, kPluginUri);
  mPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(mWorld), uri);
  lilv_node_free(uri);
  // Without the plug-in no test can run, so the process stops here with a message.
  if (!mPlugin) {
    fprintf(stderr, "the plug-in %s is not in %s\n", kPluginUri, bundleDir().c_str());
    abort();
  }
  // lilv reads the plug-in's own data when it is first asked about it; the
  // world's queries below need it read.
  lilv_plugin_get_num_ports(mPlugin);
}

World& World::get() {
  // Initialization of the function-local static runs once, even when several threads call get() at
  // the same time.
  static World* world = new World;  // outlives every instance, never torn down
  return *world;
}

LV2_URID World::map(const char* uri) {
  return mapUri(nullptr, uri);
}
const char* World::unmap(LV2_URID urid) {
  return unmapUri(nullptr, urid);
}

// Returns a (preset URI, rdfs:label) pair for each preset related to the plug-in. Each preset's
// resource is loaded first so that its label can be read, and a missing label gives "".
std::vector<std::pair<std::string, std::string>> World::presets() {
  std::vector<std::pair<std::string, std::string>> out;
  LilvNode* presetClass = lilv_new_uri(mWorld, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(mWorld, "http://www.w3.org/2000/01/rdf-schema#label");
  LilvNodes* related = lilv_plugin_get_related(mPlugin, presetClass);
  LILV_FOREACH(nodes, i, related) {
    const LilvNode* preset = lilv_nodes_get(related, i);
    lilv_world_load_resource(mWorld, preset);
    LilvNode* name = lilv_world_get(mWorld, preset, label, nullptr);
    out.emplace_back(lilv_node_as_uri(preset), name ? lilv_node_as_string(name) : "");
    lilv_node_free(name);
  }
  lilv_nodes_free(related);
  lilv_node_free(label);
  lilv_node_free(presetClass);
  return out;
}

std::vector<std::string> World::writableParameters() {
  std::vector<std::string> out;
  LilvNode* writable = lilv_new_uri(mWorld, LV2_PATCH__writable);
  // Lists the objects of patch:writable statements whose subject is the plug-in, as URIs.
  LilvNodes* nodes = lilv_world_find_nodes(mWorld, lilv_plugin_get_uri(mPlugin), writable, nullptr);
  LILV_FOREACH(nodes, i, nodes) out.push_back(lilv_node_as_uri(lilv_nodes_get(nodes, i)));
  lilv_nodes_free(nodes);
  lilv_node_free(writable);
  return out;
}

// Matches case-insensitively as a substring against "uri label" of each writable parameter. The
// first match in list order wins, and "" means no match. For example, "Gain" would match a URI
// ending in "#gain".
std::string World::writableParameter(const std::string& word) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  };
  LilvNode* label = lilv_new_uri(mWorld, "http://www.w3.org/2000/01/rdf-schema#label");
  std::string found;
  for (const std::string& uri : writableParameters()) {
    LilvNode* node = lilv_new_uri(mWorld, uri.c_str());
    LilvNode* text = lilv_world_get(mWorld, node, label, nullptr);
    const std::string both = lower(uri + " " + (text ? lilv_node_as_string(text) : ""));
    lilv_node_free(text);
    lilv_node_free(node);
    if (found.empty() && both.find(lower(word)) != std::string::npos) found = uri;
  }
  lilv_node_free(label);
  return found;
}

// ---------------------------------------------------------------- Instance

std::string Instance::Message::get(const std::string& key) const {
  // Keys may repeat because body is a list; the first match wins, and a missing key gives "".
  for (const auto& kv : body)
    if (kv.first == key) return kv.second;
  return std::string();
}

Instance::Instance(double rate, const Features& features) : mRate(rate), mFeaturesWanted(features) {
  World& w = World::get();
  const LilvPlugin* plugin = w.plugin();
  LilvWorld* world = w.world();

  LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
  LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
  LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
  LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
  LilvNode* latency = lilv_new_uri(world, LV2_CORE__reportsLatency);
  const uint32_t n = lilv_plugin_get_num_ports(plugin);
  mPorts.resize(n);
  // lilv leaves NaN for ports without a default, and those become 0 below.
  std::vector<float> defaults(n, 0.0f);
  lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
  int audioIns = 0, audioOuts = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    Port& p = mPorts[i];
    p.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    LilvNode* name = lilv_port_get_name(plugin, port);
    p.name = name ? lilv_node_as_string(name) : "";
    lilv_node_free(name);
    p.input = lilv_port_is_a(plugin, port, input);
    if (lilv_port_is_a(plugin, port, audio)) {
      p.kind = Port::kAudio;
      // Only the first two audio inputs and outputs are recorded; runBlock connects no others.
      if (p.input && audioIns < 2) mAudioIn[audioIns++] = static_cast<int>(i);
      if (!p.input && audioOuts < 2) mAudioOut[audioOuts++] = static_cast<int>(i);
    } else if (lilv_port_is_a(plugin, port, controlClass)) {
      p.kind = Port::kControl;
      p.value = std::isnan(defaults[i]) ? 0.0f : defaults[i];
      // An output control with reportsLatency becomes the latency port, and the last such port
      // wins.
      if (!p.input && lilv_port_has_property(plugin, port, latency)) mLatency = static_cast<int>(i);
    } else if (lilv_port_is_a(plugin, port, atom)) {
      p.kind = Port::kAtom;
      // If a direction has several atom ports, the last one found is used.
      if (p.input) mAtomIn = static_cast<int>(i);
      else mAtomOut = static_cast<int>(i);
    }
  }
  lilv_node_free(latency);
  lilv_node_free(input);
  lilv_node_free(atom);
  lilv_node_free(controlClass);
  lilv_node_free(audio);

  // 64 KB (or what the test asks) even when it starts 4 bytes in.
  mAtomInBuf.assign((features.inputBytes ? features.inputBytes : 65536) / 8 + 1, 0);
  // The output buffer is 9216 words (73728 bytes); bytes past the room offered serve as the
  // overrun check.
  mAtomOutBuf.assign(8192 + 1024, 0);
  mSilence.assign(8192, 0.0f);
  // Sixteen request slots and sixteen response slots; queue refuses more than that per round.
  mRequests.resize(16);
  mResponses.resize(16);

  mMapF = {LV2_URID__map, w.mapFeature()};
  mUnmapF = {LV2_URID__unmap, w.unmapFeature()};
  // The handle lets the static scheduleWork find this Instance.
  mSchedule.handle = this;
  mSchedule.schedule_work = &Instance::scheduleWork;
  mScheduleF = {LV2_WORKER__schedule, &mSchedule};
  mBoundedF = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
  mMaxBlock = features.maxBlock;
  mRateOption = static_cast<float>(rate);
  const LV2_URID intType = w.map(LV2_ATOM__Int);
  const LV2_URID floatType = w.map(LV2_ATOM__Float);
  // Each option's value points at a member of this Instance rather than a copy.
  mOptions.push_back({LV2_OPTIONS_INSTANCE, 0, w.map(LV2_PARAMETERS__sampleRate), sizeof(float),
                      floatType, &mRateOption});
  if (features.maxBlock > 0) {
    mOptions.push_back({LV2_OPTIONS_INSTANCE, 0, w.map(LV2_BUF_SIZE__minBlockLength),
                        sizeof(int32_t), intType, &mMinBlock});
    mOptions.push_back({LV2_OPTIONS_INSTANCE, 0, w.map(LV2_BUF_SIZE__maxBlockLength),
                        sizeof(int32_t), intType, &mMaxBlock});
  }
  mSequenceSize = static_cast<int32_t>(features.inputBytes);
  if (features.inputBytes)
    mOptions.push_back({LV2_OPTIONS_INSTANCE, 0, w.map(LV2_BUF_SIZE__sequenceSize),
                        sizeof(int32_t), intType, &mSequenceSize});
  // An all-zero entry ends the options array.
  mOptions.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
  // Nothing is pushed onto mOptions after this, so the pointer from data() stays valid.
  mOptionsF = {LV2_OPTIONS__options, mOptions.data()};

  mFeatureList.push_back(&mMapF);
  mFeatureList.push_back(&mUnmapF);
  if (features.worker) mFeatureList.push_back(&mScheduleF);
  if (features.options) mFeatureList.push_back(&mOptionsF);
  if (features.maxBlock > 0) mFeatureList.push_back(&mBoundedF);
  mLog = {this, &Instance::logPrintf, &Instance::logVPrintf};
  mLogF = {LV2_LOG__log, &mLog};
  if (features.log) mFeatureList.push_back(&mLogF);
  // A null pointer ends the feature list that lilv passes to the plug-in.
  mFeatureList.push_back(nullptr);

  mChunkType = w.map(LV2_ATOM__Chunk);
  mSequenceType = w.map(LV2_ATOM__Sequence);
  mObjectType = w.map(LV2_ATOM__Object);
  mInstance = lilv_plugin_instantiate(plugin, rate, mFeatureList.data());
  // A failed instantiation leaves mInstance null, and the destructor then skips deactivate and
  // free.
  if (!mInstance) return;
  mWorker = static_cast<const LV2_Worker_Interface*>(
      lilv_instance_get_extension_data(mInstance, LV2_WORKER__interface));
  // A worker thread runs only when asked for and the plug-in has a work function; otherwise
  // requests are served on the calling thread after each block.
  if (features.workerThread && mWorker && mWorker->work) {
    mRequestRing.reset(new Ring<Slot>(mRequests.size()));
    mResponseRing.reset(new Ring<Slot>(mResponses.size()));
    // The rings must exist first, because workerLoop pops mRequestRing right away.
    mWorkerThread = std::thread([this] { workerLoop(); });
  }
  for (uint32_t i = 0; i < n; ++i) {
    Port& p = mPorts[i];
    // Control ports read and write p.value directly, so setControl takes effect on the next run,
    // and output controls such as latency are read from the same field.
    if (p.kind == Port::kControl) lilv_instance_connect_port(mInstance, i, &p.value);
  }
  resetAtomBuffers();
}

Instance::~Instance() {
  if (mWorkerThread.joinable()) {
    // The thread is stopped and joined before the instance is freed, because it calls the
    // plug-in's work function.
    mStopWorker.store(true, std::memory_order_release);
    mWorkerThread.join();
  }
  if (!mInstance) return;
  if (mActive) lilv_instance_deactivate(mInstance);
  lilv_instance_free(mInstance);
}

void Instance::activate() {
  if (mInstance && !mActive) lilv_instance_activate(mInstance);
  // mActive is set even with no instance, so runBlock does not try again every block.
  mActive = true;
}

void Instance::deactivate() {
  if (mInstance && mActive) lilv_instance_deactivate(mInstance);
  mActive = false;
}

// Only input controls can be set; false means no input control has that symbol.
bool Instance::setControl(const std::string& symbol, float value) {
  for (Port& p : mPorts)
    if (p.kind == Port::kControl && p.input && p.symbol == symbol) {
      p.value = value;
      return true;
    }
  return false;
}

float Instance::control(const std::string& symbol) const {
  for (const Port& p : mPorts)
    if (p.kind == Port::kControl && p.symbol == symbol) return p.value;
  // NaN means no control has that symbol; unlike setControl, output controls are found here too.
  return NAN;
}

std::vector<std::string> Instance::controlSymbols() const {
  std::vector<std::string> out;
  for (const Port& p : mPorts)
    if (p.kind == Port::kControl && p.input) out.push_back(p.symbol);
  return out;
}

std::string Instance::symbolNamed(const std::string& name) const {
  for (const Port& p : mPorts)
    if (p.kind == Port::kControl && p.input && p.name == name) return p.symbol;
  return std::string();
}

std::string Instance::symbolAt(uint32_t index) const {
  return index < mPorts.size() ? mPorts[index].symbol : std::string();
}

std::vector<std::string> Instance::audioSymbols() const {
  std::vector<std::string> out;
  // Symbols come in the order inL, inR, outL, outR, with "" for a port that is absent.
  for (int i : {mAudioIn[0], mAudioIn[1], mAudioOut[0], mAudioOut[1]})
    out.push_back(i < 0 ? std::string() : mPorts[static_cast<size_t>(i)].symbol);
  return out;
}

float Instance::latency() const {
  // -1 means there is no latency port; otherwise this is the value the plug-in last wrote.
  return mLatency < 0 ? -1.0f : mPorts[static_cast<size_t>(mLatency)].value;
}

uint8_t* Instance::atomIn() {
  // With misalignedAtoms the sequence starts 4 bytes into the 8-byte-aligned buffer, so it is
  // aligned to 4 bytes only.
  return reinterpret_cast<uint8_t*>(mAtomInBuf.data()) + (mFeaturesWanted.misalignedAtoms ? 4 : 0);
}

size_t Instance::atomInCapacity() const {
  // Capacity shrinks by the same 4 bytes.
  return mAtomInBuf.size() * sizeof(uint64_t) - (mFeaturesWanted.misalignedAtoms ? 4 : 0);
}

void Instance::resetAtomBuffers() {
  // An empty input sequence, and an output sequence of the whole capacity.
  if (mAtomIn >= 0) {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomIn());
    seq->atom.type = mSequenceType;
    // A size covering only the body header is an empty sequence; sendMessage appends events after
    // it.
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq->body.unit = 0;
    seq->body.pad = 0;
    lilv_instance_connect_port(mInstance, static_cast<uint32_t>(mAtomIn), seq);
  }
  if (mAtomOut >= 0) {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(mAtomOutBuf.data());
    // Bytes past the room offered are marked, so that a write there shows.
    const size_t whole = mAtomOutBuf.size() * sizeof(uint64_t);
    // notifyBytes narrows the room the plug-in is told about. For example, 1024 gives atom.size
    // 1016, and bytes 1024 to 73727 keep the mark.
    const size_t room = mFeaturesWanted.notifyBytes ? mFeaturesWanted.notifyBytes : whole;
    memset(mAtomOutBuf.data(), 0xA5, whole);
    // A Chunk whose size is the room tells the plug-in how much it may write; the plug-in puts its
    // sequence in its place.
    seq->atom.type = mChunkType;
    seq->atom.size = static_cast<uint32_t>(room - sizeof(LV2_Atom));
    lilv_instance_connect_port(mInstance, static_cast<uint32_t>(mAtomOut), seq);
  }
}

void Instance::sendPatchSetPath(const std::string& property, const std::string& path) {
  // Paths and strings are sent with their terminating NUL (size + 1), while chunks are not.
  sendPatchSet(property, LV2_ATOM__Path, path.c_str(), path.size() + 1);
}

void Instance::sendPatchSetChunk(const std::string& property, const std::string& bytes) {
  sendPatchSet(property, LV2_ATOM__Chunk, bytes.data(), bytes.size());
}

void Instance::sendPatchSetInt(const std::string& property, int32_t value) {
  sendPatchSet(property, LV2_ATOM__Int, &value, sizeof value);
}

void Instance::sendPatchSetBool(const std::string& property, bool value) {
  // The Bool is sent as a 32-bit int, 1 or 0.
  const int32_t v = value ? 1 : 0;
  sendPatchSet(property, LV2_ATOM__Bool, &v, sizeof v);
}

void Instance::sendPatchSetString(const std::string& property, const std::string& text) {
  sendPatchSet(property, LV2_ATOM__String, text.c_str(), text.size() + 1);
}

void Instance::sendPatchSetDoubles(const std::string& property, const std::vector<double>& values) {
  World& w = World::get();
  // A vector body is a child-size and child-type header followed by the doubles. For example, 3
  // values make 8 + 24 = 32 bytes.
  std::string body(sizeof(LV2_Atom_Vector_Body), '\0');
  LV2_Atom_Vector_Body head = {sizeof(double), w.map(LV2_ATOM__Double)};
  memcpy(&body[0], &head, sizeof head);
  body.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
  sendPatchSet(property, LV2_ATOM__Vector, body.data(), body.size());
}

void Instance::sendPatchGet(const std::string& property) {
  // A null type leaves out patch:value, so the Get carries only the property.
  sendObject(LV2_PATCH__Get, property, nullptr, nullptr, 0);
}

void Instance::setRawInput(const std::string& bytes) {
  // The whole input is cleared first so no bytes of an earlier sequence stay behind the new ones.
  // Bytes past the capacity are dropped.
  memset(atomIn(), 0, atomInCapacity());
  memcpy(atomIn(), bytes.data(), std::min(bytes.size(), atomInCapacity()));
  mRawInput = true;
}

void Instance::sendPatchSet(const std::string& property, const char* type, const void* value,
                            size_t size) {
  sendObject(LV2_PATCH__Set, property, type, value, size);
}

void Instance::sendObject(const char* otype, const std::string& property, const char* type,
                          const void* value, size_t size) {
  // The message sits in 64-bit words, so it starts 8-byte aligned; sendMessage copies it out.
  const std::vector<uint64_t> message = patchMessage(otype, property, type, value, size);
  sendMessage(reinterpret_cast<const LV2_Atom*>(message.data()));
}

std::vector<uint64_t> patchMessage(const char* otype, const std::string& property,
                                   const char* type, const void* value, size_t size,
                                   const char* subject, bool subjectAsUri) {
  World& w = World::get();
  // Holds the value's size in whole words plus 64 more words for the object header, keys and
  // URIDs.
  std::vector<uint64_t> buf(size / sizeof(uint64_t) + 64);
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, w.mapFeature());
  lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(buf.data()),
                            buf.size() * sizeof(uint64_t));
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_object(&forge, &frame, 0, w.map(otype));
  // The subject is optional, and is written either as a URI atom or as a mapped URID.
  if (subject) {
    lv2_atom_forge_key(&forge, w.map(LV2_PATCH__subject));
    if (subjectAsUri)
      lv2_atom_forge_uri(&forge, subject, static_cast<uint32_t>(strlen(subject)));
    else
      lv2_atom_forge_urid(&forge, w.map(subject));
  }
  lv2_atom_forge_key(&forge, w.map(LV2_PATCH__property));
  lv2_atom_forge_urid(&forge, w.map(property.c_str()));
  if (type) {
    lv2_atom_forge_key(&forge, w.map(LV2_PATCH__value));
    lv2_atom_forge_atom(&forge, static_cast<uint32_t>(size), w.map(type));
    lv2_atom_forge_write(&forge, value, static_cast<uint32_t>(size));
  }
  // Popping the frame closes the object and fixes its size.
  lv2_atom_forge_pop(&forge, &frame);
  return buf;
}

bool Instance::sendMessage(const LV2_Atom* message) {
  auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomIn());
  // Appended after the events already queued for the next block.
  const size_t used = sizeof(LV2_Atom) + seq->atom.size;
  const size_t event = sizeof(LV2_Atom_Event) + message->size;
  // Returns false without writing anything when the event does not fit.
  if (event > atomInCapacity() - used) return false;
  // The event's time, then the message; byte by byte, for a buffer that is
  // aligned for 32-bit words only.
  uint8_t* at = atomIn() + used;
  const int64_t frames = 0;
  memcpy(at, &frames, sizeof frames);
  memcpy(at + sizeof frames, message, sizeof(LV2_Atom) + message->size);
  // The size grows by the event padded to 8 bytes. For example, a 20-byte body makes a 36-byte
  // event, which counts as 40.
  seq->atom.size += lv2_atom_pad_size(static_cast<uint32_t>(event));
  return true;
}

namespace {
// Turns a property value into text for Message, reading scalar bodies only when at least 4 bytes
// are present.
std::string atomText(World& w, const LV2_Atom* a) {
  const char* type = w.unmap(a->type);
  const std::string t = type ? type : "";
  const void* body = LV2_ATOM_BODY_CONST(a);
  if (t == LV2_ATOM__String || t == LV2_ATOM__Path || t == LV2_ATOM__URI)
    return std::string(static_cast<const char*>(body), strnlen(static_cast<const char*>(body), a->size));
  if (t == LV2_ATOM__URID && a->size >= 4) {
    const char* u = w.unmap(*static_cast<const uint32_t*>(body));
    return u ? u : "";
  }
  if (t == LV2_ATOM__Int && a->size >= 4) return std::to_string(*static_cast<const int32_t*>(body));
  // A Bool prints as its int value, so "1" or "0".
  if (t == LV2_ATOM__Bool && a->size >= 4) return std::to_string(*static_cast<const int32_t*>(body));
  if (t == LV2_ATOM__Float && a->size >= 4) return std::to_string(*static_cast<const float*>(body));
  if (t == LV2_ATOM__Chunk) return std::string(static_cast<const char*>(body), a->size);
  // Others by their type and size, e.g. "<...#Vector:2072>".
  return "<" + t + ":" + std::to_string(a->size) + ">";
}
}  // namespace

// Checks what the plug-in wrote to the output port, recording problems in mOutputFaults and patch
// objects in mMessages. Every length is checked against the room before it is used.
void Instance::readAtomOutput() {
  if (mAtomOut < 0) return;
  const size_t whole = mAtomOutBuf.size() * sizeof(uint64_t);
  const size_t room = mFeaturesWanted.notifyBytes ? mFeaturesWanted.notifyBytes : whole;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(mAtomOutBuf.data());
  auto fault = [this](const std::string& what) { mOutputFaults += what + "; "; };
  // Nothing written past the room offered.
  for (size_t i = room; i < whole; ++i)
    if (bytes[i] != 0xA5) {
      fault("a byte written at " + std::to_string(i) + ", past the room of " + std::to_string(room));
      break;
    }
  auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(mAtomOutBuf.data());
  // A type and size of 0 are taken as no output at all.
  if (seq->atom.type == 0 && seq->atom.size == 0) return;
  if (seq->atom.type != mSequenceType) {
    fault("the output is no sequence");
    return;
  }
  // The sequence's own size must fit the room before any event is walked.
  if (sizeof(LV2_Atom) + uint64_t(seq->atom.size) > room) {
    fault("the sequence claims " + std::to_string(seq->atom.size) + " bytes in a room of " +
          std::to_string(room));
    return;
  }
  World& w = World::get();
  const uint64_t end = sizeof(LV2_Atom) + uint64_t(seq->atom.size);
  // Events begin after the atom header and the sequence body header.
  for (uint64_t at = sizeof(LV2_Atom_Sequence); at < end;) {
    if (end - at < sizeof(LV2_Atom_Event)) {
      fault("a cut event header");
      break;
    }
    const auto* ev = reinterpret_cast<const LV2_Atom_Event*>(bytes + at);
    const uint64_t size = sizeof(LV2_Atom_Event) + uint64_t(ev->body.size);
    if (size > end - at) {
      fault("an event runs past the sequence");
      break;
    }
    mLargestEvent = std::max<size_t>(mLargestEvent, ev->body.size);
    // The next event starts at the 8-byte-padded size. For example, 36 bytes advances by 40.
    at += (size + 7) & ~uint64_t(7);
    // Events that are not objects count toward mLargestEvent but do not become messages.
    if (ev->body.type != mObjectType) continue;
    const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
    Message m;
    const char* otype = w.unmap(obj->body.otype);
    m.type = otype ? otype : "";
    const uint8_t* body = reinterpret_cast<const uint8_t*>(&obj->body);
    bool hasValue = false;
    // Offsets count from the object body, whose size atom.size gives, and properties follow the id
    // and otype.
    for (uint64_t p = sizeof(LV2_Atom_Object_Body); p < obj->atom.size;) {
      if (obj->atom.size - p < sizeof(LV2_Atom_Property_Body)) {
        fault("a cut property");
        break;
      }
      const auto* prop = reinterpret_cast<const LV2_Atom_Property_Body*>(body + p);
      // A value whose size runs past the object ends the walk.
      if (prop->value.size > obj->atom.size - p - sizeof(LV2_Atom_Property_Body)) {
        fault("a property runs past its object");
        break;
      }
      const char* key = w.unmap(prop->key);
      m.body.emplace_back(key ? key : "", atomText(w, &prop->value));
      hasValue |= key && std::string(key) == LV2_PATCH__value;
      p += (sizeof(LV2_Atom_Property_Body) + prop->value.size + 7) & ~uint64_t(7);
    }
    // A patch:Set without patch:value is a fault, but the message is kept anyway.
    if (m.type == LV2_PATCH__Set && !hasValue) fault("a patch:Set without a value");
    mMessages.push_back(m);
  }
}

std::string Instance::takeOutputFaults() {
  std::string out;
  // Swapping hands back only the faults gathered since the last call.
  out.swap(mOutputFaults);
  return out;
}

std::vector<Instance::Message> Instance::takeMessages() {
  std::vector<Message> out;
  out.swap(mMessages);
  return out;
}

LV2_Worker_Status Instance::queue(Ring<Slot>* ring, std::vector<Slot>* slots, size_t* count,
                                  uint32_t size, const void* data) {
  // Data larger than a slot is refused in both modes.
  if (size > sizeof(Slot::data)) return LV2_WORKER_ERR_NO_SPACE;
  Slot one;
  Slot* s = &one;
  // Without a ring the next fixed slot is filled, up to slots->size() per round. With a ring the
  // data goes into a local slot and is pushed, and a full ring is refused.
  if (!ring) {
    if (*count >= slots->size()) return LV2_WORKER_ERR_NO_SPACE;
    s = &(*slots)[(*count)++];
  }
  s->size = size;
  memcpy(s->data, data, size);
  return !ring || ring->push(one) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

LV2_Worker_Status Instance::scheduleWork(LV2_Worker_Schedule_Handle h, uint32_t size,
                                         const void* data) {
  auto* self = static_cast<Instance*>(h);
  // The script can refuse scheduling, or report success and drop the request.
  if (self->mScript.refuse) return LV2_WORKER_ERR_NO_SPACE;
  if (self->mScript.lose) return LV2_WORKER_SUCCESS;
  const LV2_Worker_Status status =
      queue(self->mRequestRing.get(), &self->mRequests, &self->mNumRequests, size, data);
  // Only accepted requests count; workPending compares this with mWorked.
  if (status == LV2_WORKER_SUCCESS) self->mScheduled.fetch_add(1, std::memory_order_relaxed);
  return status;
}

LV2_Worker_Status Instance::respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
  auto* self = static_cast<Instance*>(h);
  // The count rises even when queue then refuses the response.
  self->mAnswered.fetch_add(1, std::memory_order_relaxed);
  return queue(self->mResponseRing.get(), &self->mResponses, &self->mNumResponses, size, data);
}

void Instance::deliverResponses() {
  if (!mWorker || !mWorker->work_response) return;
  if (mResponseRing) {
    Slot s;
    // Ring responses are delivered on the audio thread before run, so they fall inside runBlock's
    // probes.
    while (mResponseRing->pop(&s))
      mWorker->work_response(lilv_instance_get_handle(mInstance), s.size, s.data);
    return;
  }
  // With answerTwice each response is delivered twice.
  for (size_t i = 0; i < mNumResponses; ++i)
    for (int k = mScript.answerTwice ? 2 : 1; k > 0; --k)
      mWorker->work_response(lilv_instance_get_handle(mInstance), mResponses[i].size,
                             mResponses[i].data);
  mNumResponses = 0;
}

void Instance::serveRequests() {
  // With a ring, the worker thread serves requests and this does nothing.
  if (mRequestRing) return;  // its thread serves them
  // With no work function, queued requests are dropped.
  if (!mWorker || !mWorker->work) {
    mNumRequests = 0;
    return;
  }
  // Requests made while serving are served in the same round.
  for (size_t i = 0; i < mNumRequests; ++i) {
    // reverse serves the round in reverse order; the count is read each pass, so later additions
    // join the same round.
    Slot request = mRequests[mScript.reverse ? mNumRequests - 1 - i : i];
    mWorker->work(lilv_instance_get_handle(mInstance), &Instance::respond, this, request.size,
                  request.data);
  }
  mNumRequests = 0;
}

void Instance::runBlock(const float* inL, const float* inR, float* outL, float* outR, int n) {
  // The plug-in is activated lazily, on the first block.
  if (!mActive) activate();
  auto connect = [&](int port, const float* data) {
    // Ports are reconnected each block because the caller's buffers can change; an absent port
    // (-1) is skipped.
    if (port >= 0)
      lilv_instance_connect_port(mInstance, static_cast<uint32_t>(port), const_cast<float*>(data));
  };
  connect(mAudioIn[0], inL);
  connect(mAudioIn[1], inR);
  connect(mAudioOut[0], outL);
  connect(mAudioOut[1], outR);
  {
    // The probes, timing and fault count cover only response delivery, run and end_run, not output
    // parsing or serving requests.
    AllocationProbe probe;
    LockProbe locks;
    const long faults = threadPageFaults();
    const double start = threadSeconds();
    deliverResponses();
    lilv_instance_run(mInstance, static_cast<uint32_t>(n));
    if (mWorker && mWorker->end_run) mWorker->end_run(lilv_instance_get_handle(mInstance));
    mAudioSeconds = threadSeconds() - start;
    mPageFaults = threadPageFaults() - faults;
    mAllocations = probe.count();
    // Lock and file calls are added together into one figure.
    mLocks = locks.locks() + locks.files();
    mFirstLock = locks.first();
  }
  readAtomOutput();
  if (mRawInput) {
    // The raw bytes go once; the port is an empty sequence again after.
    memset(atomIn(), 0, atomInCapacity());
    mRawInput = false;
  }
  resetAtomBuffers();
  // holdWork leaves requests queued so that a test can act before they are served.
  if (!mHoldWork) serveRequests();
}

void Instance::workerLoop() {
  Slot request;
  // When idle, the loop polls every 200 µs. The stop flag is checked on each pass, so a join waits
  // for at most one sleep or one work call.
  while (!mStopWorker.load(std::memory_order_acquire)) {
    if (!mRequestRing->pop(&request)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    mWorker->work(lilv_instance_get_handle(mInstance), &Instance::respond, this, request.size,
                  request.data);
    // The count rises after work returns, so once it equals mScheduled, any responses that work
    // pushed are already in the ring.
    mWorked.fetch_add(1, std::memory_order_release);
  }
}

// False without a ring; otherwise true while a scheduled request is unworked or a response is
// undelivered.
bool Instance::workPending() const {
  return mRequestRing && (mScheduled.load(std::memory_order_relaxed) !=
                              mWorked.load(std::memory_order_acquire) ||
                          !mResponseRing->empty());
}

int Instance::logVPrintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, va_list args) {
  auto* self = static_cast<Instance*>(h);
  va_list copy;
  va_copy(copy, args);
  // The length is measured on a copy because formatting consumes a va_list. The second pass writes
  // n characters plus a NUL into the string's terminator slot. A negative n gives empty text.
  const int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(&text[0], text.size() + 1, fmt, args);
  const char* level = World::get().unmap(type);
  // The log can be written from the worker thread, so lines are added under the mutex.
  std::lock_guard<std::mutex> lock(self->mLogMutex);
  self->mLogLines.push_back({level ? level : "", text});
  return n;
}

int Instance::logPrintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int n = logVPrintf(h, type, fmt, args);
  va_end(args);
  return n;
}

std::vector<Instance::LogLine> Instance::takeLog() {
  std::lock_guard<std::mutex> lock(mLogMutex);
  std::vector<LogLine> lines;
  lines.swap(mLogLines);
  return lines;
}

void Instance::holdWork(bool hold) {
  mHoldWork = hold;
  // Releasing the hold serves any queued requests right away.
  if (!hold) serveRequests();
}

Stereo Instance::render(const Stereo& in, const std::vector<int>& blocks) {
  Stereo out(in.size());
  size_t pos = 0, b = 0;
  while (pos < in.size()) {
    // Block sizes repeat in turn, and the last block is cut to what remains. For example, 1000
    // frames with {256, 100} run 256, 100, 256, 100, 256, then 32.
    const int want = blocks[b++ % blocks.size()];
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(want), in.size() - pos));
    runBlock(&in.l[pos], &in.r[pos], &out.l[pos], &out.r[pos], n);
    pos += static_cast<size_t>(n);
  }
  return out;
}

// ---------------------------------------------------------------- state

const void* Instance::getPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
  auto* self = static_cast<Instance*>(user);
  // Returns the input control's value as an atom Float; an unknown symbol gives null with size and
  // type 0.
  for (const Port& p : self->mPorts)
    if (p.kind == Port::kControl && p.input && p.symbol == symbol) {
      *size = sizeof(float);
      *type = World::get().map(LV2_ATOM__Float);
      return &p.value;
    }
  *size = 0;
  *type = 0;
  return nullptr;
}

void Instance::setPortValue(const char* symbol, void* user, const void* value, uint32_t size,
                            uint32_t type) {
  auto* self = static_cast<Instance*>(user);
  World& w = World::get();
  float v;
  // Accepts Float, Double or Int of exactly matching size, converted to float; any other value is
  // ignored.
  if (type == w.map(LV2_ATOM__Float) && size == sizeof(float)) v = *static_cast<const float*>(value);
  else if (type == w.map(LV2_ATOM__Double) && size == sizeof(double))
    v = static_cast<float>(*static_cast<const double*>(value));
  else if (type == w.map(LV2_ATOM__Int) && size == sizeof(int32_t))
    v = static_cast<float>(*static_cast<const int32_t*>(value));
  else return;
  self->setControl(symbol, v);
}

LilvState* Instance::saveState(const std::string& dir) {
  World& w = World::get();
  // As a host keeps it: the folder where files are linked exists.
  mkdir(dir.c_str(), 0755);
  // The one folder serves as scratch, copy, link and save folder, and the state is asked to be POD
  // and portable.
  return lilv_state_new_from_instance(w.plugin(), mInstance, w.mapFeature(), dir.c_str(),
                                      dir.c_str(), dir.c_str(), dir.c_str(),
                                      &Instance::getPortValue, this,
                                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features());
}

void Instance::restoreState(const LilvState* state) {
  lilv_state_restore(state, mInstance, &Instance::setPortValue, this, 0, features());
}

bool Instance::applyPreset(const std::string& uri) {
  World& w = World::get();
  LilvNode* node = lilv_new_uri(w.world(), uri.c_str());
  lilv_world_load_resource(w.world(), node);
  LilvState* state = lilv_state_new_from_world(w.world(), w.mapFeature(), node);
  lilv_node_free(node);
  // False when lilv finds no state for that URI.
  if (!state) return false;
  restoreState(state);
  lilv_state_free(state);
  return true;
}

const LV2_State_Interface* Instance::stateInterface() const {
  return static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(mInstance, LV2_STATE__interface));
}

void settle(Instance& plug, int blocks, int frames) {
  // Both channels share one silent input buffer and one output buffer.
  std::vector<float> in(static_cast<size_t>(frames), 0.0f), out(in.size());
  for (int i = 0; i < blocks; ++i) plug.runBlock(in.data(), in.data(), out.data(), out.data(), frames);
}

std::string said(const std::vector<Instance::Message>& messages) {
  // Each message becomes one line, "type key=value key=value", ending in a newline.
  std::string s;
  for (const auto& m : messages) {
    s += m.type;
    for (const auto& kv : m.body) s += " " + kv.first + "=" + kv.second;
    s += "\n";
  }
  return s;
}

}  // namespace lv2host
