-- Logs every data-manager call (the system traps whose names begin with "Dm") with its
-- first stack arguments while an application is installed and the device runs on.
--   tandemo --headless --script trap_logger.lua --script-arg app.prc [--script-arg SECONDS]
local t = tandemo
local prc = t.args[1]
local seconds = tonumber(t.args[2] or "1")

local calls = 0
t.on_trap("Dm*", function(call)
  calls = calls + 1
  print(string.format("%-28s sp=%08x args: %04x %08x %08x", call.name, call.sp,
                      t.read16(call.sp), t.read32(call.sp), t.read32(call.sp + 4)))
end)

t.run_ms(1000)
if prc then t.install(prc) end
t.run_ms(math.floor(seconds * 1000))
print(string.format("%d data-manager calls", calls))
