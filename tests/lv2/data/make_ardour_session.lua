-- Run by make_ardour_session.sh inside Ardour's headless Lua session tool:
-- the master bus of the session given as arguments gets a sine generator
-- and the plug-in on a factory preset with a few controls moved, and a
-- half-second range; the session is saved.
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session(arg[1], arg[2])
assert(s, "no session")
local sine = ARDOUR.LuaAPI.new_luaproc(s, "SinGen")
assert(not sine:isnil(), "no sine generator")
s:master_out():add_processor_by_index(sine, 0, nil, true)
local plug = ARDOUR.LuaAPI.new_plugin(s, "urn:harshbloom:harshbloom", ARDOUR.PluginType.LV2, "")
assert(not plug:isnil(), "no plug-in")
s:master_out():add_processor_by_index(plug, 1, nil, true)
local pi = plug:to_insert():plugin(0)
assert(pi:load_preset(pi:preset_by_label("Tube Drive")), "no preset")

-- Ardour numbers the control ports, inputs and outputs together.
local function set(label, v)
  local k = 0
  for j = 0, pi:parameter_count() - 1 do
    if pi:parameter_is_control(j) then
      if pi:parameter_is_input(j) and pi:parameter_label(j) == label then
        assert(ARDOUR.LuaAPI.set_processor_param(plug, k, v))
        return
      end
      k = k + 1
    end
  end
  error("no control " .. label)
end
for label, v in pairs(load(arg[3])()) do set(label, v) end

-- A range marker, made the session's range by the script after saving.
s:locations():add_range(Temporal.timepos_t(0), Temporal.timepos_t(24000))
s:save_state("", false, false, false, false, false)
close_session()
