-- Drives one headless Ardour session for the Ardour tests (run by ardour7-lua).
--
--   ardour7-lua quillmoth-session.lua JOB.lua
--
-- JOB.lua returns a table (written by ardour_scenarios.py):
--   session  folder of the session; name  its name; rate  sample rate; block  engine block size
--   plugin   { type = "VST3" | "LV2", name = Ardour's plug-in name, uri = LV2 URI or nil }
--   steps    list of { "step name", arguments... }, run in order:
--     { "create", tracks }              new session with `tracks` stereo tracks, each fed by the
--                                       test signal generator, panner bypassed
--     { "load" }                        open the saved session again
--     { "add_plugin", settings }        the flanger after the generator on every track, its
--                                       controls set first (settings: label -> value in the
--                                       control's own units), so it is prepared with them
--     { "set", settings }               sets controls of the plug-in on every track
--     { "automate", lanes }             lanes: label -> { {sample, value}, ... }, played back
--     { "preset", label }               loads the plug-in's preset of that name through Ardour
--     { "controls", file }              writes every control of the first plug-in to file, with
--                                       its scale points (value and label)
--     { "export", folder, samples }     exports the master bus, [0, samples), as 32-bit float WAV
--     { "save" }
--     { "quit" }                        ends the process at once (the last step)
-- Any failure raises a Lua error, which makes ardour7-lua exit non-zero.

local job = dofile (arg[1])

local export_preset = "6a1d3c52-5f0e-4a8e-9d4f-2f8e51b0c7a1" -- quillmoth-float.preset

local function fail (message)
	error ("quillmoth-session: " .. message, 0)
end

local function plugin_type ()
	if job.plugin.type == "VST3" then return ARDOUR.PluginType.VST3 end
	if job.plugin.type == "LV2" then return ARDOUR.PluginType.LV2 end
	fail ("unknown plug-in type " .. tostring (job.plugin.type))
end

local function flanger_inserts ()
	local inserts = {}
	for route in Session:get_tracks ():iter () do
		local i = 0
		while true do
			local proc = route:nth_plugin (i)
			if proc:isnil () then break end
			local insert = proc:to_insert ()
			if insert:plugin (0):name () == job.plugin.name then
				inserts[#inserts + 1] = insert
			end
			i = i + 1
		end
	end
	return inserts
end

local function control (insert, index)
	local param = Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index)
	return insert:to_automatable ():automation_control (param, false)
end

-- label -> parameter index, for the input controls of the plug-in
local function control_indices (plugin)
	local indices = {}
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then
			indices[plugin:parameter_label (j)] = j
		end
	end
	return indices
end

local function set_controls (insert, settings)
	local indices = control_indices (insert:plugin (0))
	for label, value in pairs (settings) do
		local j = indices[label]
		if j == nil then fail ("no control named " .. label) end
		local ac = control (insert, j)
		if ac:isnil () then fail ("no automation control for " .. label) end
		ac:set_value (value, PBD.GroupControlDisposition.NoGroup)
	end
end

local steps = {}

function steps.create (tracks)
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	backend:set_buffer_size (job.block)
	if not create_session (job.session, job.name, job.rate) then fail ("cannot create the session") end
	local list = Session:new_audio_track (2, 2, nil, tracks, "Track", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, false)
	if list:size () ~= tracks then fail ("cannot create " .. tracks .. " tracks") end
	for track in list:iter () do
		track:panner_shell ():set_bypassed (true)
		local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Quillmoth Test Signal")
		if generator:isnil () then fail ("the test signal generator is not installed") end
		if track:add_processor_by_index (generator, 0, nil, true) ~= 0 then fail ("cannot add the generator") end
	end
end

function steps.load ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	backend:set_buffer_size (job.block)
	if not load_session (job.session, job.name) then fail ("cannot load the session") end
	if #flanger_inserts () == 0 then fail ("the reopened session has no " .. job.plugin.name) end
end

function steps.add_plugin (settings)
	for route in Session:get_tracks ():iter () do
		-- Automation in audio time, so that a point can stand on any sample.
		local proc = ARDOUR.LuaAPI.new_plugin_with_time_domain (Session, job.plugin.uri or job.plugin.name,
			plugin_type (), Temporal.TimeDomain.AudioTime, "")
		if proc:isnil () then fail ("Ardour does not know the " .. job.plugin.type .. " " .. job.plugin.name) end
		set_controls (proc:to_insert (), settings)
		if route:add_processor_by_index (proc, 1, nil, true) ~= 0 then fail ("cannot add the plug-in") end
	end
end

function steps.set (settings)
	for _, insert in ipairs (flanger_inserts ()) do
		set_controls (insert, settings)
	end
end

function steps.automate (lanes)
	for _, insert in ipairs (flanger_inserts ()) do
		local indices = control_indices (insert:plugin (0))
		for label, points in pairs (lanes) do
			local ac = control (insert, indices[label] or fail ("no control named " .. label))
			local list = ac:alist ():list ()
			list:clear_list ()
			for _, point in ipairs (points) do
				list:add (Temporal.timepos_t (point[1]), point[2], false, false)
			end
			ac:set_automation_state (ARDOUR.AutoState.Play)
		end
	end
end

function steps.preset (label)
	for _, insert in ipairs (flanger_inserts ()) do
		local plugin = insert:plugin (0)
		local preset = plugin:preset_by_label (label)
		if preset == nil or not preset.valid then
			local names = {}
			for record in plugin:get_info ():get_presets (false):iter () do names[#names + 1] = record.label end
			fail ("Ardour lists no preset named " .. label .. "; it lists: " .. table.concat (names, ", "))
		end
		if not plugin:load_preset (preset) then fail ("Ardour cannot load the preset " .. label) end
	end
end

function steps.controls (file)
	local insert = flanger_inserts ()[1] or fail ("no plug-in to read")
	local plugin = insert:plugin (0)
	local out = io.open (file, "w")
	out:write (string.format ("plugin\t%s\t%s\t%s\n", plugin:name (), plugin:maker (), plugin:get_info ().category))
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then
			local pd = ARDOUR.ParameterDescriptor ()
			local _, descriptor = plugin:get_parameter_descriptor (j, pd)
			local d = descriptor[2]
			local ac = control (insert, j)
			out:write (string.format ("control\t%s\t%.9g\t%.9g\t%.9g\t%.9g\t%s\t%s\t%s\n", plugin:parameter_label (j),
				d.lower, d.upper, d.normal, ac:get_value (), tostring (d.toggled), tostring (d.integer_step),
				tostring (d.enumeration)))
			-- The descriptor's scale points, keyed by label as Ardour keeps them: what its generic
			-- controls offer in the control's menu.
			for label, value in pairs (ARDOUR.LuaAPI.desc_scale_points (d)) do
				out:write (string.format ("point\t%s\t%.9g\t%s\n", plugin:parameter_label (j), value, label))
			end
		end
	end
	out:close ()
end

function steps.export (folder, samples)
	local export = Session:simple_export ()
	export:set_folder (folder)
	export:set_range (0, samples)
	if not export:set_preset (export_preset) then fail ("the float WAV export preset is not installed") end
	if not export:run_export () then fail ("the export into " .. folder .. " failed") end
end

function steps.save ()
	Session:save_state ("")
end

-- Ends the process without closing the session: Ardour 7.3's Lua tool now and then
-- corrupts its heap while it tears a session down, after all the work is done. The engine
-- stops first: exit() runs Ardour's static destructors, and with the engine running its
-- process thread went on running the plug-ins on what they had freed (valgrind: invalid
-- reads and a write in lilv_plugin_get_num_ports from ARDOUR::LV2Plugin::connect_and_run,
-- in memory freed by ~LV2World; SIGSEGV in Temporal::TempoMap::metric_at).
function steps.quit ()
	AudioEngine:stop (false)
	print ("quillmoth-session: done quit")
	io.stdout:flush ()
	os.exit (0)
end

for _, step in ipairs (job.steps) do
	local run = steps[step[1]] or fail ("unknown step " .. tostring (step[1]))
	run (table.unpack (step, 2))
	-- At once, so that a death in a later step does not take the line with it.
	print ("quillmoth-session: done " .. step[1])
	io.stdout:flush ()
end
