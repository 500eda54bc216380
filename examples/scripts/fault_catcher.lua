-- Runs an application until it faults: on a fatal alert or a bus error (any fault of the
-- CPU), saves a snapshot and a screenshot and ends with status 1; 0 when nothing happened.
--   tandemo --headless --script fault_catcher.lua --script-arg app.prc --script-arg OUTDIR
--           [--script-arg TEXT]
local t = tandemo
local prc, out, text = t.args[1], t.args[2] or ".", t.args[3] or ""

local alert
for _, name in ipairs({"SysFatalAlert", "ErrDisplayFileLineMsg"}) do
  t.on_trap(name, function(call)
    alert = name
    return true                     -- stop the run here
  end)
end

local function caught(what)
  print("fault: " .. what)
  t.save_state(out .. "/fault.snapshot")
  local ok, err = pcall(t.save_png, out .. "/fault.png")
  if not ok then print("no screenshot: " .. err) end
  t.exit(1)
end

t.run_ms(1000)
if prc then
  t.install(prc)
  t.run_ms(200)
  t.button("app1")
  t.run_ms(500)
end
if text ~= "" then t.type(text) end
local reason = t.run_ms(3000)
if reason == "fault" then caught(t.fault()) end
if alert then caught("fatal alert (" .. alert .. ")") end
print("no fault")
