ardour {
	["type"]    = "dsp",
	name        = "Quillmoth Test Signal",
	category    = "Utility",
	license     = "MIT",
	author      = "Quillmoth Audio",
	description = [[A stereo test signal computed from the timeline position alone: two tones
per side and seeded noise, silent for a lead-in and whenever the transport stands. Two
exports of the same range therefore get the same samples, whatever ran before.]]
}

-- The signal starts this long after the session's start, so that a plug-in's
-- own ramps (which run from the moment it is prepared) have settled on silence
-- in the host and in the offline renderer alike.
local leadInSeconds = 0.5
local rate = 48000

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (sampleRate)
	rate = sampleRate
end

-- Integer hash of a sample index and channel: the same noise for the same position.
local function noise (position, channel)
	local h = (position * 2 + channel) & 0xffffffff
	h = ((h ~ (h >> 16)) * 0x7feb352d) & 0xffffffff
	h = ((h ~ (h >> 15)) * 0x846ca68b) & 0xffffffff
	h = h ~ (h >> 16)
	return h / 2147483648.0 - 1.0
end

local tones = { { 220.0, 1375.0 }, { 330.0, 2210.0 } }

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local start = Session:transport_sample ()
	local leadIn = math.floor (leadInSeconds * rate)
	for c = 1, #outs do
		local out = outs[c]:array ()
		local f1, f2 = tones[c][1], tones[c][2]
		for i = 1, n_samples do
			local position = start + i - 1
			if not rolling or position < leadIn then
				out[i] = 0
			else
				local t = (position - leadIn) / rate
				out[i] = 0.3 * math.sin (2 * math.pi * f1 * t) + 0.15 * math.sin (2 * math.pi * f2 * t)
					+ 0.1 * noise (position, c)
			end
		end
	end
end
