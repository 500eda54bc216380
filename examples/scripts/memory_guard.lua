-- A memory guard: the run fails (status 1) when anything the device runs writes into a
-- chosen range, with the address written and the PC where the run stopped; status 0 when
-- nothing did. The guard is set once the firmware has booted; with an application it is
-- installed, launched, left with another button and the scribble area tapped, else the
-- device runs for the time given (3 seconds by default).
--   tandemo --headless --script memory_guard.lua --script-arg ADDRESS --script-arg LENGTH
--           [--script-arg app.prc | --script-arg MILLISECONDS]
-- ADDRESS and LENGTH are numbers as Lua reads them (0x10000400, 3200).
local t = tandemo
local from, length = math.tointeger(tonumber(t.args[1] or "")), math.tointeger(tonumber(t.args[2] or ""))
if not from or not length then
  error("usage: --script-arg ADDRESS --script-arg LENGTH [--script-arg app.prc | --script-arg MS]", 0)
end
local then_run = t.args[3]

t.run_ms(1500)                      -- boot to the home screen, unguarded

t.on_write(from, length, function(hit)
  print(string.format("memory guard: write to 0x%08X (guarded 0x%08X, %d bytes); " ..
                      "stopped at PC 0x%08X, after the writing instruction",
                      hit.address, from, length, hit.pc))
  t.exit(1)
end)

local ms = math.tointeger(tonumber(then_run or "3000"))
if ms then
  t.run_ms(ms)
else
  t.install(then_run)
  t.run_ms(200)
  t.button("app1")                  -- launch it
  t.run_ms(1000)
  t.button("up")                    -- back home
  t.run_ms(500)
  t.tap(80, 120)                    -- the scribble area
  t.run_ms(500)
end
print(string.format("memory guard: nothing wrote to 0x%08X (%d bytes)", from, length))
