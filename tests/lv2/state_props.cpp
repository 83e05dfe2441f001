/*
 * Adapts an LV2 state interface to a plain vector of properties: save() pushes each stored key,
 * type, flags and bytes in order through store, and restore() reads them back through retrieve,
 * which serves the first property with a matching key. Helpers then pick the largest value,
 * compare saved values as doubles, and take the plug-in's base64 chunk out of a session's
 * state.ttl.
 */
#include "state_props.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "HarshbloomLv2.h"
#include "IFxUtil.h"

namespace {

LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                       uint32_t type, uint32_t flags) {
  auto* props = static_cast<std::vector<StateProp>*>(handle);
  StateProp p;
  p.key = key;
  p.type = type;
  p.flags = flags;
  // The bytes are copied, so the plug-in's buffer need not outlive the call; a key stored twice is
  // kept twice.
  p.value.assign(static_cast<const char*>(value), size);
  props->push_back(p);
  return LV2_STATE_SUCCESS;
}

const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                     uint32_t* flags) {
  const auto* props = static_cast<const std::vector<StateProp>*>(handle);
  for (const StateProp& p : *props)
    if (p.key == key) {
      *size = p.value.size();
      *type = p.type;
      *flags = p.flags;
      // The pointer is into the vector, so it stays valid only while props is unchanged; a missing
      // key returns nullptr and leaves size, type and flags untouched.
      return p.value.data();
    }
  return nullptr;
}

}  // namespace

std::vector<StateProp> savedProps(lv2host::Instance& plug) {
  std::vector<StateProp> props;
  const LV2_State_Interface* state = plug.stateInterface();
  if (!state) return props;
  if (state->save(lilv_instance_get_handle(plug.raw()), store, &props, LV2_STATE_IS_POD,
                  plug.features()) != LV2_STATE_SUCCESS)
    props.clear();
  return props;
}

size_t largestProp(const std::vector<StateProp>& props) {
  size_t largest = 0;
  for (size_t i = 0; i < props.size(); ++i)
    if (props[i].value.size() > props[largest].value.size()) largest = i;
  return largest;
}

LV2_State_Status restoreProps(lv2host::Instance& plug, const std::vector<StateProp>& props) {
  const LV2_State_Interface* state = plug.stateInterface();
  if (!state) return LV2_STATE_ERR_UNKNOWN;
  return state->restore(lilv_instance_get_handle(plug.raw()), retrieve,
                        const_cast<std::vector<StateProp>*>(&props), 0, plug.features());
}

std::string doublesThatDiffer(const std::string& a, const std::string& b) {
  std::string s;
  // Only whole 8-byte words within the shorter value are compared, and the text stops growing once
  // past 400 characters.
  for (size_t i = 0; i + 8 <= std::min(a.size(), b.size()); i += 8)
    if (a.compare(i, 8, b, i, 8)) {
      double x, y;
      memcpy(&x, &a[i], 8);
      memcpy(&y, &b[i], 8);
      s += " @" + std::to_string(i) + ":" + std::to_string(x) + "/" + std::to_string(y);
      if (s.size() > 400) break;
    }
  return s;
}

std::string chunkInSession(const std::string& folder) {
  std::ifstream in(folder + "/state.ttl", std::ios::binary);
  const std::string ttl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string key = std::string("<") + HarshbloomLv2::kStateUri + "> \"\"\"";
  const size_t from = ttl.find(key);
  if (from == std::string::npos) return std::string();
  const size_t to = ttl.find("\"\"\"", from + key.size());
  std::string text;
  // Without closing quotes, to is npos and the ttl.size() bound ends the scan.
  for (size_t i = from + key.size(); i < to && i < ttl.size(); ++i)
    if (!isspace(static_cast<unsigned char>(ttl[i]))) text += ttl[i];
  // Base64 decodes to fewer bytes than its text, so text.size() is room enough.
  std::string bytes(text.size(), '\0');
  const int n = Base64Decode(text.c_str(), reinterpret_cast<unsigned char*>(&bytes[0]),
                             static_cast<int>(bytes.size()));
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}
